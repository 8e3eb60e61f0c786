#pragma once
#include <libssh/libssh.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::ssh::detail {

// The key type's SSH name, a space, "SHA256:" and the unpadded standard Base64 of the SHA-256 of
// the key's wire encoding: "ssh-ed25519 SHA256:…", the form `ssh-keygen -lf` prints.
std::string server_key_detail(ssh_key key);

// A flag and the offered key's detail, shared between the key check and the connect that reads
// them after the attempt has failed.
struct KeyVerdict {
    std::atomic<bool> set{false};
    std::mutex mutex;
    std::optional<std::string> detail;

    void record(std::string text);
    std::string take();  // empty when nothing was recorded
};

// The per-connection handler of the server-key check.
struct ClientHandler {
    std::string host;  // as the connection parameters hold it: the known_hosts key
    std::uint16_t port = 0;
    std::shared_ptr<KeyVerdict> changed = std::make_shared<KeyVerdict>();
    std::shared_ptr<KeyVerdict> unknown = std::make_shared<KeyVerdict>();
};

// Accepts the server's key only when known_hosts trusts this fingerprint for host, port and the
// key's type; otherwise records why in the handler and refuses.
bool verify_server_key(ClientHandler& handler, ssh_key key);

}  // namespace quorvane::ssh::detail
