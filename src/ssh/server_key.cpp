#include "ssh/detail/server_key.h"

#include "keys/known_hosts.h"
#include "util/base64.h"

namespace quorvane::ssh::detail {
namespace {

std::string unpadded_base64(std::string_view bytes) {
    auto text = util::base64_encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

}  // namespace

std::string server_key_detail(ssh_key key) {
    unsigned char* hash = nullptr;
    size_t length = 0;
    std::string fingerprint;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == SSH_OK) {
        fingerprint = "SHA256:" + unpadded_base64(std::string_view(reinterpret_cast<const char*>(hash), length));
        ssh_clean_pubkey_hash(&hash);
    }
    // The key's own type, never the negotiated signature method: an RSA key is "ssh-rsa".
    const char* type = ssh_key_type_to_char(ssh_key_type(key));
    return std::string(type ? type : "unknown") + " " + fingerprint;
}

void KeyVerdict::record(std::string text) {
    set = true;
    std::lock_guard lock(mutex);
    detail = std::move(text);
}

std::string KeyVerdict::take() {
    std::lock_guard lock(mutex);
    std::string text = detail.value_or("");
    detail.reset();
    return text;
}

bool verify_server_key(ClientHandler& handler, ssh_key key) {
    const auto detail = server_key_detail(key);
    const auto space = detail.find(' ');
    const auto algorithm = detail.substr(0, space);
    const auto fingerprint = detail.substr(space + 1);
    switch (keys::known_hosts_lookup(handler.host, handler.port, algorithm, fingerprint)) {
        case keys::HostKeyStatus::Trusted: return true;
        case keys::HostKeyStatus::Unknown: handler.unknown->record(detail); return false;
        case keys::HostKeyStatus::Changed: handler.changed->record(detail); return false;
    }
    return false;
}

}  // namespace quorvane::ssh::detail
