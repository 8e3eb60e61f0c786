#pragma once
// A one-shot answer slot: one value from a sender to a receiver that waits for it with a time limit.
// Dropping the sender unsent closes the slot, so the receiver stops waiting at once; a send after the
// receiver has given up fails, which tells the sender that nobody will use the value.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "session/wake_signal.h"

namespace quorvane::daemon::detail {

template <class T>
struct OneShotState {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
    session::WakeSignal changed;
};

template <class T>
class OneShotSender {
public:
    explicit OneShotSender(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~OneShotSender() { close(); }

    // Delivers `value` and uses the sender up; false when the receiver has already given up.
    bool send(T value) && {
        auto state = std::move(state_);
        {
            std::lock_guard lock(state->mutex);
            if (state->receiver_gone) return false;
            state->value.emplace(std::move(value));
            state->sender_gone = true;
        }
        state->changed.notify_waiters();
        return true;
    }

private:
    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_gone = true;
        }
        state_->changed.notify_waiters();
        state_.reset();
    }
    std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
public:
    explicit OneShotReceiver(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotReceiver(OneShotReceiver&&) noexcept = default;
    OneShotReceiver& operator=(OneShotReceiver&&) = delete;
    ~OneShotReceiver() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
    }

    // The value; none when the slot closed without one or `limit` passed first. Call once.
    boost::asio::awaitable<std::optional<T>> receive(std::chrono::steady_clock::duration limit) {
        auto state = state_;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            session::WakeSignal::Waiter waiter(state->changed);
            {
                std::lock_guard lock(state->mutex);
                if (state->value) {
                    std::optional<T> got = std::move(state->value);
                    state->value.reset();
                    state->receiver_gone = true;
                    co_return got;
                }
                if (state->sender_gone) co_return std::nullopt;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                std::lock_guard lock(state->mutex);
                // Given up under the lock: a sender from now on learns that nobody listens.
                state->receiver_gone = true;
                if (state->value) {
                    std::optional<T> got = std::move(state->value);
                    state->value.reset();
                    co_return got;
                }
                co_return std::nullopt;
            }
            (void)co_await waiter.wait_for(deadline - now);
        }
    }

private:
    std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
    auto state = std::make_shared<OneShotState<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace quorvane::daemon::detail
