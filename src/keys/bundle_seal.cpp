#include "keys/bundle_seal.h"

#include <sodium.h>
#include <sys/random.h>

#include <array>
#include <cerrno>

#include "util/os_error.h"

namespace quorvane::keys {
namespace {

constexpr std::size_t salt_bytes = 16;
constexpr std::size_t nonce_bytes = crypto_aead_chacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tag_bytes = crypto_aead_chacha20poly1305_ietf_ABYTES;
constexpr std::size_t key_bytes = crypto_aead_chacha20poly1305_ietf_KEYBYTES;
constexpr unsigned long long argon2_passes = 2;
constexpr std::size_t argon2_memory_bytes = 19456 * 1024;

static_assert(salt_bytes == crypto_pwhash_argon2id_SALTBYTES);
static_assert(bundle_magic.size() + salt_bytes + nonce_bytes + tag_bytes == bundle_overhead_bytes);
static_assert(max_bundle_document_bytes <= crypto_aead_chacha20poly1305_ietf_MESSAGEBYTES_MAX);

// The derived key, overwritten with zeros however the step that holds it ends.
class FileKey {
public:
    FileKey() = default;
    FileKey(const FileKey&) = delete;
    FileKey& operator=(const FileKey&) = delete;
    ~FileKey() { sodium_memzero(bytes_.data(), bytes_.size()); }
    unsigned char* data() { return bytes_.data(); }

private:
    std::array<unsigned char, key_bytes> bytes_{};
};

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::expected<void, std::string> derive_key(std::string_view password, std::string_view salt, FileKey& key) {
    // Checked here, because libsodium ends the process on some inputs past its limits.
    if (password.size() > crypto_pwhash_argon2id_PASSWD_MAX) {
        return std::unexpected(std::string("key derivation failed: password is too long"));
    }
    if (sodium_init() < 0) return std::unexpected(std::string("key derivation failed: libsodium did not start"));
    errno = 0;
    if (crypto_pwhash(key.data(), key_bytes, password.data(), password.size(), bytes_of(salt), argon2_passes,
                      argon2_memory_bytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::unexpected("key derivation failed: " + util::os_error_text(errno ? errno : ENOMEM));
    }
    return {};
}

// From the kernel directly: libsodium's own generator ends the process when its source fails,
// where an export should only fail.
std::expected<void, std::string> fill_random(char* out, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::getrandom(out, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected("random source failed: " + util::last_os_error_text());
        }
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

std::expected<std::string, std::string> seal_bundle(std::string_view document, std::string_view password) {
    if (document.size() >= max_bundle_document_bytes) return std::unexpected(std::string("encryption failed"));
    std::string file(bundle_overhead_bytes + document.size(), '\0');
    file.replace(0, bundle_magic.size(), bundle_magic);
    char* salt = file.data() + bundle_magic.size();
    char* nonce = salt + salt_bytes;
    auto* body = reinterpret_cast<unsigned char*>(nonce + nonce_bytes);

    if (auto drawn = fill_random(salt, salt_bytes); !drawn) return std::unexpected(drawn.error());
    FileKey key;
    if (auto derived = derive_key(password, {salt, salt_bytes}, key); !derived) return std::unexpected(derived.error());
    if (auto drawn = fill_random(nonce, nonce_bytes); !drawn) return std::unexpected(drawn.error());
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(body, body + document.size(), nullptr, bytes_of(document),
                                                       document.size(), nullptr, 0, nullptr,
                                                       reinterpret_cast<unsigned char*>(nonce), key.data());
    return file;
}

std::expected<std::string, std::string> open_bundle(std::string_view file, std::string_view password) {
    if (file.size() < bundle_overhead_bytes || !file.starts_with(bundle_magic)) {
        return std::unexpected(std::string("not a Quorvane export file"));
    }
    const auto salt = file.substr(bundle_magic.size(), salt_bytes);
    const auto nonce = file.substr(bundle_magic.size() + salt_bytes, nonce_bytes);
    const auto sealed = file.substr(bundle_magic.size() + salt_bytes + nonce_bytes);
    const auto ciphertext = sealed.substr(0, sealed.size() - tag_bytes);
    const auto tag = sealed.substr(ciphertext.size());

    FileKey key;
    if (auto derived = derive_key(password, salt, key); !derived) return std::unexpected(derived.error());
    const std::string wrong = "wrong master password (or corrupted file)";
    if (ciphertext.size() >= max_bundle_document_bytes) return std::unexpected(wrong);
    std::string document(ciphertext.size(), '\0');
    // The tag is checked, in constant time, before anything is decrypted.
    if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(reinterpret_cast<unsigned char*>(document.data()), nullptr,
                                                           bytes_of(ciphertext), ciphertext.size(), bytes_of(tag),
                                                           nullptr, 0, bytes_of(nonce), key.data()) != 0) {
        return std::unexpected(wrong);
    }
    return document;
}

}  // namespace quorvane::keys
