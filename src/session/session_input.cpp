/*
 * Passes messages from any number of sender copies to one receiving coroutine through a deque
 * guarded by a mutex. Both ends share one state: the senders reach it through a common object
 * whose destructor ends the queue, and the receiver marks it when it goes. What the receiver waits
 * for is changed under the mutex and signalled after the unlock.
 */
#include "session/session_input.h"

#include <deque>
#include <mutex>

#include "session/wake_signal.h"

namespace quorvane::session {
namespace detail {

struct InputQueueState {
    explicit InputQueueState(AckMessages a) : acks(a) {}
    const AckMessages acks;
    std::mutex mutex;
    std::deque<SessionInput> messages;
    bool senders_gone = false;
    bool receiver_gone = false;
    WakeSignal arrived;  // a message was queued, or the last sending end went
};

// Shared by every copy of one sending end; its end is the end of the queue.
struct SenderLife {
    explicit SenderLife(std::shared_ptr<InputQueueState> s) : state(std::move(s)) {}
    SenderLife(const SenderLife&) = delete;
    SenderLife& operator=(const SenderLife&) = delete;
    ~SenderLife() {
        {
            std::lock_guard lock(state->mutex);
            state->senders_gone = true;
        }
        state->arrived.notify_waiters();
    }
    std::shared_ptr<InputQueueState> state;
};

}  // namespace detail

bool InputSender::send(SessionInput message) const {
    auto& state = *life_->state;
    {
        std::lock_guard lock(state.mutex);
        if (state.receiver_gone) return false;
        // Tested after receiver_gone, so an unwanted Ack still reports a lost receiver; otherwise
        // it counts as sent and wakes nobody.
        if (state.acks == AckMessages::dropped && std::holds_alternative<input::Ack>(message)) return true;
        state.messages.push_back(std::move(message));
    }
    state.arrived.notify_waiters();
    return true;
}

bool InputSender::receiver_gone() const {
    auto& state = *life_->state;
    std::lock_guard lock(state.mutex);
    return state.receiver_gone;
}

InputReceiver& InputReceiver::operator=(InputReceiver&& other) noexcept {
    if (this != &other) {
        // Without this the senders of the queue held so far would go on filling it with no reader.
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

InputReceiver::~InputReceiver() { release(); }

void InputReceiver::release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    // Messages nobody will read are freed now rather than with the last sending end.
    state_->messages.clear();
}

boost::asio::awaitable<std::optional<SessionInput>> InputReceiver::receive() {
    auto& state = *state_;
    for (;;) {
        // Made anew on each pass, because a waiter that has fired stays fired and would turn the
        // loop into a spin.
        WakeSignal::Waiter waiter(state.arrived);
        {
            std::lock_guard lock(state.mutex);
            if (!state.messages.empty()) {
                SessionInput message = std::move(state.messages.front());
                state.messages.pop_front();
                co_return message;
            }
            // Looked at only once the deque is empty, so messages queued before the last sender
            // went are still delivered.
            if (state.senders_gone) co_return std::nullopt;
        }
        co_await waiter.wait();
    }
}

std::pair<InputSender, InputReceiver> make_input_queue(AckMessages acks) {
    auto state = std::make_shared<detail::InputQueueState>(acks);
    // The receiver gets the bare state: holding the SenderLife would keep its own queue from ever
    // ending.
    return {InputSender(std::make_shared<detail::SenderLife>(state)), InputReceiver(state)};
}

}  // namespace quorvane::session
