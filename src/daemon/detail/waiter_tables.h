#pragma once
// The state a daemon connection's reader shares with its client: the three waiter tables, each
// behind its own lock, the ids of the sessions attached through the connection, and whether it ended. The only code
// that holds two locks at once is the reader's "error" handling: `attach_mutex`, then `open_mutex`.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "daemon/client.h"

namespace quorvane::daemon::detail {

class SessionRoute;

struct WaiterTables {
    std::mutex open_mutex;
    std::map<std::string, OneShotSender<OpenOutcome>, std::less<>> open;  // by the request's `req`
    std::mutex attach_mutex;
    std::map<std::string, OneShotSender<AttachOutcome>, std::less<>> attach;  // by session id
    std::mutex list_mutex;
    std::vector<OneShotSender<SessionList>> list;  // in the order the requests were made

    std::mutex attached_mutex;
    // Sessions this connection serves. Held weakly: a route holds its client, which holds these
    // tables, and a session that has ended needs no recovery.
    std::map<std::string, std::weak_ptr<SessionRoute>, std::less<>> attached;
    std::set<std::string, std::less<>> recovering;  // attach waiters of sessions cut off elsewhere

    std::atomic<bool> ended{false};
};

// The greeting's slot, armed before the reader starts so that its answer cannot be missed.
struct HelloWaiter {
    std::mutex mutex;
    std::optional<OneShotSender<std::uint32_t>> sender;
};

}  // namespace quorvane::daemon::detail
