#include "session/wake_signal.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>

namespace quorvane::session {
namespace detail {

struct WaitState {
    // Guarded by the signal's mutex.
    bool linked = false;
    std::list<std::shared_ptr<WaitState>>::iterator position;

    // Guarded by `mutex`.
    std::mutex mutex;
    bool fired = false;
    std::optional<boost::asio::steady_timer> timer;
    // Counts the waits, so that a clock's late `expire` ends only its own.
    std::uint64_t waits = 0;
};

}  // namespace detail

namespace {

class SteadyWaitClock final : public WaitClock {
public:
    void start(boost::asio::steady_timer& timer, std::chrono::steady_clock::duration limit, WaitExpiry) override {
        timer.expires_after(limit);
    }
};

}  // namespace

void WaitExpiry::operator()() const {
    auto state = state_.lock();
    if (!state) return;
    std::lock_guard lock(state->mutex);
    if (state->waits == wait_ && state->timer) state->timer->cancel();
}

WaitClock& steady_wait_clock() {
    static SteadyWaitClock clock;
    return clock;
}

void WakeSignal::notify_waiters() {
    std::list<std::shared_ptr<detail::WaitState>> woken;
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) return;
        for (auto& state : waiters_) state->linked = false;
        woken.swap(waiters_);
    }
    for (auto& state : woken) {
        std::lock_guard lock(state->mutex);
        state->fired = true;
        // The timer's wait was started under this same lock, so it is either pending or not yet begun;
        // cancelling completes a pending one at once, and a wait begun later sees `fired`.
        if (state->timer) state->timer->cancel();
    }
}

WakeSignal::Waiter::Waiter(WakeSignal& signal) : signal_(signal), state_(std::make_shared<detail::WaitState>()) {
    std::lock_guard lock(signal_.mutex_);
    state_->position = signal_.waiters_.insert(signal_.waiters_.end(), state_);
    state_->linked = true;
}

WakeSignal::Waiter::~Waiter() {
    std::lock_guard lock(signal_.mutex_);
    if (state_->linked) {
        signal_.waiters_.erase(state_->position);
        state_->linked = false;
    }
}

boost::asio::awaitable<bool> WakeSignal::Waiter::wait_for(std::chrono::steady_clock::duration limit, WaitClock& clock) {
    auto state = state_;
    constexpr auto token = boost::asio::as_tuple(boost::asio::use_awaitable);
    auto start_timer = [state, limit, &clock](auto handler) {
        auto executor = boost::asio::get_associated_executor(handler);
        std::lock_guard lock(state->mutex);
        state->timer.emplace(executor);
        const auto wait = ++state->waits;
        // A signal that came before the wait ends it at once.
        if (state->fired) {
            state->timer->expires_at(std::chrono::steady_clock::time_point::min());
        } else {
            clock.start(*state->timer, limit, WaitExpiry(state, wait));
        }
        state->timer->async_wait(std::move(handler));
    };
    // The timer's own outcome does not matter: `fired` says whether the signal ended the wait.
    // The initiation is a named local: g++ 12 destroys a lambda written inside a co_await twice.
    co_await boost::asio::async_initiate<decltype(token), void(boost::system::error_code)>(std::move(start_timer), token);
    std::lock_guard lock(state->mutex);
    co_return state->fired;
}

boost::asio::awaitable<void> WakeSignal::Waiter::wait() {
    for (;;) {
        bool signalled = co_await wait_for(std::chrono::hours(24 * 365));
        if (signalled) co_return;
    }
}

}  // namespace quorvane::session
