#pragma once
// The small part of the OpenSSH client configuration that becomes saved servers: Host blocks with
// their HostName, User, Port and IdentityFile.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::config {

struct SshHostEntry {
    std::string alias;  // empty when the Host line names no usable host
    std::string host_name;
    std::string user;
    std::optional<std::string> identity_file;
    std::uint16_t port = 22;
    bool operator==(const SshHostEntry&) const = default;
};

// The Host blocks in file order. Nothing in the text is an error: lines that are not understood
// are skipped, and a port that is not a plain 16-bit number is 22.
std::vector<SshHostEntry> parse_ssh_config(std::string_view text);

}  // namespace quorvane::config
