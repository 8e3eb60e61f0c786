#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "command/app_context.h"
#include "command/runtime.h"
#include "session/session_manager.h"
#include "ssh/detail/connection.h"
#include "ssh/detail/shell_channel.h"
#include "ssh/detail/shell_tasks.h"
#include "ssh/detail/startup_script.h"
#include "ssh/live_connections.h"
#include "ssh/shell.h"
#include "util/uuid.h"

namespace quorvane::ssh {
namespace {

constexpr auto shell_setup_limit = std::chrono::seconds(20);

}  // namespace

boost::asio::awaitable<std::expected<std::string, std::string>> ssh_open_shell(command::AppContext& app, session::SessionManager& sessions,
                                                                               ConnectParams params) {
    if (auto filled = fill_missing_secret(params); !filled) co_return std::unexpected(filled.error());
    const auto id = util::new_uuid_v4();

    auto connected = co_await ssh_connect_with_timeout(params);
    if (!connected) co_return std::unexpected(connected.error());
    SshConnection connection = std::move(*connected);

    auto stream = std::make_shared<detail::ShellStream>(connection.handle->waker());
    auto opening = connection.handle->open_channel(
        detail::shell_channel({.term = params.term, .cols = params.cols, .rows = params.rows}, stream),
        std::chrono::steady_clock::now() + shell_setup_limit);
    auto opened = co_await std::move(opening);
    if (!opened) co_return std::unexpected(std::string("shell setup timed out (20s)"));
    if (!*opened) co_return std::unexpected(opened->error());

    // Queued ahead of anything the pane sends, in one write.
    if (auto script = detail::startup_script(params); !script.empty()) stream->request(detail::ShellWrite{std::move(script)});

    // Nothing below can fail: the session becomes visible only from here on.
    const auto& shared = connection.handle;
    if (params.server_id) {
        register_live_connection(*params.server_id, shared);
        register_session_server(id, *params.server_id, shared);
    }

    std::vector<std::shared_ptr<detail::PortForward>> forwards;
    for (const auto& f : params.forwards) forwards.push_back(detail::start_port_forward(app, id, shared, f));

    auto [sender, receiver] = session::make_input_queue(session::AckMessages::dropped);
    app.runtime.spawn(detail::ssh_channel_control(stream, std::move(receiver)));

    auto flow = std::make_shared<session::OutputFlow>();
    auto reader = std::make_unique<detail::ReaderState>(detail::ReaderState{
        .app = app, .sessions = sessions, .session_id = id, .connection = std::move(connection), .stream = stream, .flow = flow, .forwards = std::move(forwards)});
    app.runtime.spawn(detail::ssh_channel_reader(std::move(reader)));

    // A reader that has already ended removed the id first; the registry then enters nothing.
    sessions.register_session(id, flow, std::move(sender));
    co_return id;
}

}  // namespace quorvane::ssh
