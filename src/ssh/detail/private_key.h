#pragma once
#include <libssh/libssh.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quorvane::ssh::detail {

struct KeyFree {
    void operator()(ssh_key key) const noexcept { ssh_key_free(key); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

// Reads and decodes a private key file: every PEM and OpenSSH form libssh reads, and PuTTY
// formats 2 and 3. Never asks for a passphrase: without one an encrypted key fails at once. The
// error is the cause alone (the caller names the file).
std::expected<KeyPtr, std::string> load_private_key(const std::filesystem::path& path,
                                                    const std::optional<std::string>& passphrase);

}  // namespace quorvane::ssh::detail
