#include "daemon/client_link.h"

#include "daemon/client.h"
#include "session/daemon_sessions.h"

namespace quorvane::daemon {

void shutdown_if_connected() {
    if (auto client = peek_daemon_client()) client->send_request("", proto::request::Shutdown{});
}

void detach_all_and_flush(std::chrono::milliseconds limit) {
    auto client = peek_daemon_client();
    if (!client) return;
    for (const auto& id : session::daemon_session_ids()) client->send_request(id, proto::request::Detach{});
    // The process is about to end: give the writer a moment to put the detaches on the socket.
    (void)client->wait_written(limit);
}

}  // namespace quorvane::daemon
