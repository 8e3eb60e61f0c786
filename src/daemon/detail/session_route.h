#pragma once
// Where a daemon-held session's input goes: the client it is attached through. When that client's
// connection ends, input waits here (in the session's queue) until a new connection has attached the
// session again, rather than going into the ended one and being lost.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <mutex>

#include "daemon/client.h"
#include "session/wake_signal.h"

namespace quorvane::daemon::detail {

class SessionRoute {
public:
    explicit SessionRoute(ClientPtr client) : client_(std::move(client)) {}

    // The session is attached through `client` from now on.
    void switch_to(ClientPtr client);
    // The session could not be attached again: its input has nowhere to go.
    void end();
    // The client to send through; none once the route has ended, or when no new connection took the
    // session within `limit` of its connection's end (the route then ends).
    boost::asio::awaitable<ClientPtr> usable_client(std::chrono::steady_clock::duration limit);

private:
    std::mutex mutex_;
    ClientPtr client_;
    bool ended_ = false;
    session::WakeSignal changed_;
};

}  // namespace quorvane::daemon::detail
