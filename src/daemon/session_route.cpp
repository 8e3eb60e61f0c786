/*
 * Holds the client a session talks through and lets callers wait while an ended one is replaced.
 * switch_to and end wake the waiters, which check again under the mutex; an ended route stays
 * ended, even after a later switch_to.
 */
#include "daemon/detail/session_route.h"

namespace quorvane::daemon::detail {

void SessionRoute::switch_to(ClientPtr client) {
    {
        std::lock_guard lock(mutex_);
        client_ = std::move(client);
    }
    changed_.notify_waiters();
}

void SessionRoute::end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_waiters();
}

boost::asio::awaitable<ClientPtr> SessionRoute::usable_client(std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        session::WakeSignal::Waiter waiter(changed_);
        {
            std::lock_guard lock(mutex_);
            if (ended_) co_return nullptr;
            if (!client_->ended()) co_return client_;
            // Tested after the client, so a zero limit still returns a usable one; a timeout ends
            // the route for every caller.
            if (std::chrono::steady_clock::now() >= deadline) {
                ended_ = true;
                co_return nullptr;
            }
        }
        (void)co_await waiter.wait_for(deadline - std::chrono::steady_clock::now());
    }
}

}  // namespace quorvane::daemon::detail
