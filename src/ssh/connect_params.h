#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "config/records.h"
#include "util/json.h"

namespace quorvane::ssh {

// Everything needed to open one SSH terminal session. Texts are kept exactly as sent: an empty
// text is a present value.
struct ConnectParams {
    std::string host;
    std::uint16_t port = 22;
    std::string user;
    std::string auth;
    std::optional<std::string> server_id;
    std::optional<std::string> password;
    std::optional<std::string> key_path;
    std::optional<std::string> passphrase;
    std::string term = config::default_term();
    std::uint32_t cols = 80;
    std::uint32_t rows = 24;
    std::optional<std::string> startup;
    std::optional<std::string> cwd;
    bool apply_quor_preset = false;
    std::optional<std::string> jump_server_id;
    std::vector<config::Forward> forwards;
    std::vector<config::EnvVar> env;
    bool shell_integration = false;
};

// Decodes the object form (keys in byte order, unknown keys skipped) or the array form (values by
// position). The message is the bare reason, e.g. "missing field `auth`".
std::expected<ConnectParams, std::string> read_connect_params(const Json& value);

}  // namespace quorvane::ssh
