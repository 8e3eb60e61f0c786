#include "daemon/client_link.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "command/app_context.h"
#include "command/runtime.h"
#include "daemon/client.h"
#include "proto/socket_path.h"
#include "session/daemon_sessions.h"

namespace quorvane::daemon {
namespace {

boost::asio::awaitable<void> shutdown_through_new_connection(command::AppContext& app, session::SessionManager& sessions) {
    auto attempt = co_await daemon_pipe_client(app, sessions, proto::daemon_socket_path());
    // The writer drains its queue before it leaves, and the daemon then closes the connection.
    if (attempt.client) attempt.client->send_request("", proto::request::Shutdown{});
}

}  // namespace

void shutdown_if_connected(command::AppContext& app, session::SessionManager& sessions) {
    auto client = peek_daemon_client();
    if (!client) return;
    if (!client->ended()) {
        client->send_request("", proto::request::Shutdown{});
        return;
    }
    // Sent into the ended connection it would be lost, and the daemon and its shells would stay.
    boost::asio::co_spawn(app.runtime.io(), shutdown_through_new_connection(app, sessions), boost::asio::detached);
}

void detach_all_and_flush(std::chrono::milliseconds limit) {
    auto client = peek_daemon_client();
    if (!client) return;
    for (const auto& id : session::daemon_session_ids()) client->send_request(id, proto::request::Detach{});
    // The process is about to end: give the writer a moment to put the detaches on the socket.
    (void)client->wait_written(limit);
}

}  // namespace quorvane::daemon
