#pragma once
// The unbounded queue of frames from every sender (requests, session input) to the one writer task
// of a daemon connection. Sending never waits, so the keystroke path never waits for the socket.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "proto/frame.h"

namespace quorvane::daemon::detail {

struct FrameQueueState;
struct FrameSenderLife;

// Copies share one sending end; the writer leaves once every end is gone and the queue is empty.
class FrameSender {
public:
    // False, with the frame dropped, once the writer has ended or the queue is closed.
    bool send(proto::Frame frame) const;
    // Closes the queue for the connection's reader, which has ended: later sends are refused, and the
    // writer ends after the frame it is writing, leaving what is still queued to its `close`.
    void close() const;
    // Blocks until every frame queued so far has been written, or the writer has ended, or `limit`
    // passed; true when nothing is left unwritten.
    bool wait_written(std::chrono::milliseconds limit) const;

private:
    friend std::pair<FrameSender, class FrameReceiver> make_frame_queue();
    explicit FrameSender(std::shared_ptr<FrameSenderLife> life) : life_(std::move(life)) {}
    std::shared_ptr<FrameSenderLife> life_;
};

class FrameReceiver {
public:
    FrameReceiver(FrameReceiver&&) noexcept = default;
    FrameReceiver& operator=(FrameReceiver&&) = delete;
    ~FrameReceiver();

    // The next frame; none once every sending end is gone and the queue is empty, or once the queue
    // is closed. The frame counts as unwritten until the next call or the receiver's end.
    boost::asio::awaitable<std::optional<proto::Frame>> receive();
    // Closes the queue (later sends are refused) and hands back the frames still queued, in order:
    // the writer that cannot write them passes them on.
    std::deque<proto::Frame> close();

private:
    friend std::pair<FrameSender, FrameReceiver> make_frame_queue();
    explicit FrameReceiver(std::shared_ptr<FrameQueueState> state) : state_(std::move(state)) {}
    std::shared_ptr<FrameQueueState> state_;
};

std::pair<FrameSender, FrameReceiver> make_frame_queue();

}  // namespace quorvane::daemon::detail
