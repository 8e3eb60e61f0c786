#pragma once
// A wake-up signal that wakes every waiter registered at the moment it fires and remembers nothing
// for later waiters. A waiter is registered when it is made, before the caller checks its condition,
// so a signal that lands between that check and the wait still wakes it.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace quorvane::session {

namespace detail {
struct WaitState;
}

// Ends one wait as its time limit would; does nothing once that wait is over.
class WaitExpiry {
public:
    WaitExpiry(std::weak_ptr<detail::WaitState> state, std::uint64_t wait) : state_(std::move(state)), wait_(wait) {}
    void operator()() const;

private:
    std::weak_ptr<detail::WaitState> state_;
    std::uint64_t wait_;
};

// What a waiter's time limit is counted on: the steady clock, unless a test brings a clock it moves
// by hand.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    // Sets `timer` to complete once `limit` has passed by this clock. A clock other than the steady
    // one leaves the timer unbounded and calls `expire` when the limit has passed instead.
    virtual void start(boost::asio::steady_timer& timer, std::chrono::steady_clock::duration limit, WaitExpiry expire) = 0;
};

WaitClock& steady_wait_clock();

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
    // `clock` must outlive the wait.
    boost::asio::awaitable<bool> wait_for(std::chrono::steady_clock::duration limit, WaitClock& clock = steady_wait_clock());
    // Waits for the signal without a time limit.
    boost::asio::awaitable<void> wait();

private:
    WakeSignal& signal_;
    std::shared_ptr<detail::WaitState> state_;
};

}  // namespace quorvane::session
