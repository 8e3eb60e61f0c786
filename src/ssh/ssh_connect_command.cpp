/*
 * Passes the call's connect parameters, copied because the call is const, to `ssh_open_shell` and
 * answers with its value as JSON or its error.
 */
#include "ssh/shell.h"
#include "ssh/ssh_commands.h"

namespace quorvane::ssh {

boost::asio::awaitable<command::Result> ssh_connect(session::SessionManager& sessions, const command::CallWith<SshConnectArgs>& call) {
    auto params = call.args.params;
    auto opened = co_await ssh_open_shell(call.app, sessions, std::move(params));
    if (!opened) co_return std::unexpected(opened.error());
    co_return Json(*opened);
}

}  // namespace quorvane::ssh
