#pragma once
// Local shell sessions run inside the application on a pseudo-terminal.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/call.h"
#include "local/env_var.h"

namespace quorvane::session {
class SessionManager;
}
namespace quorvane::local {

// The parameters of `local_connect`, as the page sends them under "params".
struct LocalParams {
    std::optional<std::string> shell;  // none: the default shell
    std::optional<std::string> cwd;
    std::uint32_t cols = 80;
    std::uint32_t rows = 24;
    std::optional<std::string> startup;  // typed into the shell once it runs
    std::vector<EnvVar> env;
};

// Reads a `LocalParams` record argument: null and a missing key both mean absent for the optional
// texts, `cols` and `rows` must be whole numbers that fit 32 bits, unknown keys are ignored.
std::expected<LocalParams, std::string> parse_local_params(const Json& value);

struct LocalConnectArgs {
    LocalParams params;
    static constexpr auto fields() {
        return std::tuple{command::record_arg("params", &LocalConnectArgs::params, parse_local_params, "LocalParams")};
    }
};

// `local_connect` {params} → the new session's id. A task.
boost::asio::awaitable<command::Result> local_connect(session::SessionManager& sessions, const command::CallWith<LocalConnectArgs>& call);

// The shell process of an in-process local session, while it runs (for the agent lookup).
std::optional<std::uint32_t> local_shell_pid(std::string_view session_id);

}  // namespace quorvane::local
