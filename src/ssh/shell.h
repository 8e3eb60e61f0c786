#pragma once
// SSH terminal sessions: a connection, a PTY and a shell, the session's start-up script, its port
// forwards, and the two tasks that carry its input and output.
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>

#include "ssh/connect_params.h"

namespace quorvane::command {
struct AppContext;
}
namespace quorvane::session {
class SessionManager;
}

namespace quorvane::ssh {

// Opens the session and registers it last; answers its id or the first failure's text
// ("shell setup timed out (20s)", "open channel failed: …", the connect's own texts).
boost::asio::awaitable<std::expected<std::string, std::string>> ssh_open_shell(command::AppContext& app, session::SessionManager& sessions,
                                                                               ConnectParams params);

}  // namespace quorvane::ssh
