#pragma once
// A wake-up signal that wakes every waiter registered at the moment it fires and remembers nothing
// for later waiters. A waiter is registered when it is made, before the caller checks its condition,
// so a signal that lands between that check and the wait still wakes it.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>

namespace quorvane::session {

namespace detail { struct WaitState; }

class WakeSignal {
public:
    class Waiter;

    WakeSignal() = default;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Wakes every registered waiter. Callable from any thread.
    void notify_waiters();

private:
    friend class Waiter;
    std::mutex mutex_;
    std::list<std::shared_ptr<detail::WaitState>> waiters_;
};

class WakeSignal::Waiter {
public:
    // Registers a new waiter; it must not outlive the signal.
    explicit Waiter(WakeSignal& signal);
    Waiter(Waiter&&) = delete;
    Waiter& operator=(Waiter&&) = delete;
    ~Waiter();

    // True when the signal fired (before or during the wait), false when `limit` passed first.
    boost::asio::awaitable<bool> wait_for(std::chrono::steady_clock::duration limit);
    // Waits for the signal without a time limit.
    boost::asio::awaitable<void> wait();

private:
    WakeSignal& signal_;
    std::shared_ptr<detail::WaitState> state_;
};

}  // namespace quorvane::session
