#pragma once
// Stand-in for the stored-configuration component: the few of its services that known_hosts and
// the connection parameters rely on, with the same names and behaviour. Replaced by the real
// component's headers when both are in place.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace quorvane::config {

// The folder that holds servers.toml: $XDG_CONFIG_HOME/Quorvane, else ~/.config/Quorvane.
std::filesystem::path data_dir();

// The one lock every read-modify-write of servers.toml and known_hosts holds.
std::mutex& store_lock();

// Writes `bytes` to `path` with the extension "tmp", flushes it and renames it over `path`.
// Errors: "write <tmp>: …", "sync <tmp>: …", "replace <path>: …".
std::expected<void, std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes);

struct Forward {
    std::uint16_t local_port = 0;
    std::string remote_host;
    std::uint16_t remote_port = 0;
};

struct EnvVar {
    std::string key;
    std::string value;
};

std::expected<std::vector<Forward>, std::string> read_forward_list_value(const Json& value);
std::expected<std::vector<EnvVar>, std::string> read_env_list_value(const Json& value);

// "xterm-256color".
std::string default_term();

}  // namespace quorvane::config
