#include "ssh/detail/private_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cerrno>

#include "ssh/detail/ppk.h"
#include "util/base64.h"
#include "util/os_error.h"
#include "util/read_text_file.h"
#include "util/utf8.h"

namespace quorvane::ssh::detail {
namespace {

constexpr std::size_t max_key_file_bytes = 1024 * 1024;

// Without a callback libssh leaves the prompt to the crypto library, which reads the terminal.
int refuse_passphrase_prompt(const char*, char*, size_t, int, int, void*) { return -1; }

// libssh only says that decoding failed; tell the usual cause apart.
bool looks_encrypted(std::string_view text) {
    if (text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos) return true;
    if (text.find("BEGIN ENCRYPTED PRIVATE KEY") != std::string_view::npos) return true;
    // An OpenSSH key names its cipher right after the magic: "none" when it is not encrypted.
    constexpr std::string_view begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    auto at = text.find(begin);
    if (at == std::string_view::npos) return false;
    std::string b64;
    for (char c : text.substr(at + begin.size(), 64)) {
        if (c == '-') break;
        if (c != '\n' && c != '\r') b64.push_back(c);
    }
    b64.resize(b64.size() / 4 * 4);
    auto head = util::base64_decode(b64);
    constexpr std::size_t cipher_at = 15 + 4;  // "openssh-key-v1\0", then the cipher name's length
    return head && head->size() >= cipher_at + 4 && head->compare(cipher_at, 4, "none") != 0;
}

}  // namespace

std::expected<KeyPtr, std::string> load_private_key(const std::filesystem::path& path,
                                                    const std::optional<std::string>& passphrase) {
    auto text = util::read_text_file(path, max_key_file_bytes, "file too large for a key");
    if (!text) return std::unexpected(text.error());
    std::string key_text(util::trim_white_space(*text));
    OPENSSL_cleanse(text->data(), text->size());

    bool from_ppk = false;
    if (is_ppk(key_text)) {
        auto converted = ppk_to_openssh(key_text, passphrase);
        OPENSSL_cleanse(key_text.data(), key_text.size());
        if (!converted) return std::unexpected(converted.error());
        key_text = std::move(*converted);
        from_ppk = true;
    }

    ssh_key key = nullptr;
    const char* pass = (passphrase && !from_ppk) ? passphrase->c_str() : nullptr;
    int rc = ssh_pki_import_privkey_base64(key_text.c_str(), pass, refuse_passphrase_prompt, nullptr, &key);
    const bool encrypted = looks_encrypted(key_text);
    OPENSSL_cleanse(key_text.data(), key_text.size());
    if (rc == SSH_OK) return KeyPtr(key);
    if (!passphrase && encrypted) return std::unexpected(std::string("the key is encrypted and no passphrase was given"));
    return std::unexpected(std::string(passphrase ? "cannot decode the key (wrong passphrase, unsupported form or damaged content)"
                                                  : "cannot decode the key (unsupported form, damaged content, or a passphrase is needed)"));
}

}  // namespace quorvane::ssh::detail
