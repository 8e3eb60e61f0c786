/*
 * Carries frames in order from the senders to one receiving coroutine, through a state block that
 * both sides share under its mutex. Wakeups go out after the lock is released: arrived wakes the
 * receiver, written wakes threads blocked in wait_written. A frame counts as written once the
 * receiver comes back for the next one, so each frame must be finished before receive is called
 * again.
 */
#include <condition_variable>
#include <deque>
#include <mutex>

#include "daemon/detail/frame_queue.h"
#include "session/wake_signal.h"

namespace quorvane::daemon::detail {

struct FrameQueueState {
    std::mutex mutex;
    std::deque<proto::Frame> frames;
    bool in_flight = false;  // the writer holds a frame it has not finished writing
    bool senders_gone = false;
    bool receiver_gone = false;
    bool closed = false;
    session::WakeSignal arrived;
    std::condition_variable written;
};

// Shared by the copies of a sender, so its destructor runs when the last one goes and wakes a
// receiver that would otherwise wait for ever.
struct FrameSenderLife {
    explicit FrameSenderLife(std::shared_ptr<FrameQueueState> s) : state(std::move(s)) {}
    FrameSenderLife(const FrameSenderLife&) = delete;
    FrameSenderLife& operator=(const FrameSenderLife&) = delete;
    ~FrameSenderLife() {
        {
            std::lock_guard lock(state->mutex);
            state->senders_gone = true;
        }
        state->arrived.notify_waiters();
    }
    std::shared_ptr<FrameQueueState> state;
};

bool FrameSender::send(proto::Frame frame) const {
    auto& state = *life_->state;
    {
        std::lock_guard lock(state.mutex);
        if (state.receiver_gone || state.closed) return false;
        state.frames.push_back(std::move(frame));
    }
    state.arrived.notify_waiters();
    return true;
}

void FrameSender::close() const {
    auto& state = *life_->state;
    {
        std::lock_guard lock(state.mutex);
        state.closed = true;
    }
    state.arrived.notify_waiters();
}

bool FrameSender::wait_written(std::chrono::milliseconds limit) const {
    auto& state = *life_->state;
    std::unique_lock lock(state.mutex);
    // An empty deque is not enough, since the last frame may still be half written. The state is
    // tested again after the wait because a close ends it too, and that gives false.
    return state.written.wait_for(lock, limit, [&] {
        return state.receiver_gone || state.closed || (state.frames.empty() && !state.in_flight);
    }) && !state.closed &&
           state.frames.empty() && !state.in_flight;
}

FrameReceiver::~FrameReceiver() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->in_flight = false;
        state_->frames.clear();
    }
    state_->written.notify_all();
}

boost::asio::awaitable<std::optional<proto::Frame>> FrameReceiver::receive() {
    auto& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        state.in_flight = false;
    }
    state.written.notify_all();
    for (;;) {
        // Made before the state is checked, so a notify between the unlock and the wait is not
        // lost.
        session::WakeSignal::Waiter waiter(state.arrived);
        {
            std::lock_guard lock(state.mutex);
            if (state.closed) co_return std::nullopt;
            if (!state.frames.empty()) {
                proto::Frame frame = std::move(state.frames.front());
                state.frames.pop_front();
                state.in_flight = true;
                co_return frame;
            }
            // Tested after the deque: with two frames left when the last sender goes, two calls
            // return them and the third ends. closed is tested first and leaves them for close()
            // to hand back.
            if (state.senders_gone) co_return std::nullopt;
        }
        co_await waiter.wait();
    }
}

std::deque<proto::Frame> FrameReceiver::close() {
    std::deque<proto::Frame> rest;
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        // The frame being written is not in the returned deque; whoever took it from receive still
        // holds it.
        state_->in_flight = false;
        rest.swap(state_->frames);
    }
    state_->written.notify_all();
    return rest;
}

std::pair<FrameSender, FrameReceiver> make_frame_queue() {
    auto state = std::make_shared<FrameQueueState>();
    return {FrameSender(std::make_shared<FrameSenderLife>(state)), FrameReceiver(state)};
}

}  // namespace quorvane::daemon::detail
