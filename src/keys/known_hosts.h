#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::keys {

enum class HostKeyStatus { Trusted = 0,
                           Unknown = 1,
                           Changed = 2 };

// known_hosts in the data folder, beside servers.toml.
std::filesystem::path known_hosts_path();

// Whether `fingerprint` is the trusted key of `algorithm` for host and port. Never fails: a file
// that is missing, unreadable or not UTF-8 counts as empty. A matching old-format line is rewritten
// as a current entry before answering.
HostKeyStatus known_hosts_lookup(std::string_view host, std::uint16_t port, std::string_view algorithm,
                                 std::string_view fingerprint);

// Trusts the fingerprint for host, port and algorithm, replacing that key's entry and the host's
// old-format lines. An existing file that cannot be read or is not UTF-8 is left alone and its
// error returned, so no other trusted key is lost.
std::expected<void, std::string> known_hosts_append(std::string_view host, std::uint16_t port,
                                                    std::string_view algorithm, std::string_view fingerprint);

// Removes every entry and old-format line of host and port.
std::expected<void, std::string> known_hosts_forget(std::string_view host, std::uint16_t port);

}  // namespace quorvane::keys
