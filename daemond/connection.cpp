#include "daemond/connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <vector>

#include "daemond/log.h"
#include "daemond/session.h"

namespace quorvane::daemond {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// One write takes the frames queued by then up to about this much; more waits for the next one.
constexpr std::size_t write_batch_bytes = 256 * 1024;
}  // namespace

Connection::Connection(proto::Socket socket, ConnectionOwner& owner)
    : socket_(std::move(socket)),
      owner_(owner),
      wake_(socket_.get_executor()),
      greeting_deadline_(socket_.get_executor(), greeting_limit) {}

void Connection::start() {
    asio::co_spawn(socket_.get_executor(), read_loop(shared_from_this()), asio::detached);
    asio::co_spawn(socket_.get_executor(), write_loop(shared_from_this()), asio::detached);
    asio::co_spawn(socket_.get_executor(), greeting_watch(shared_from_this()), asio::detached);
}

void Connection::set_greeted() {
    greeted_ = true;
    greeting_deadline_.cancel();
}

void Connection::send_event(const std::string& session_id, const proto::Event& event) {
    enqueue({proto::FrameKind::control, session_id, proto::serialize_daemon_event(event)});
}

void Connection::send_output(const std::string& session_id, std::string bytes) {
    enqueue({proto::FrameKind::output, session_id, std::move(bytes)});
}

std::size_t Connection::queued_output(const std::string& session_id) const {
    auto it = queued_output_.find(session_id);
    return it == queued_output_.end() ? 0 : it->second;
}

std::size_t Connection::queue_limit() const {
    return connection_queue_bytes + owner_.sessions_attached_to(*this) * session_window_bytes;
}

void Connection::count_output(const proto::Frame& frame, bool queued) {
    if (frame.kind != proto::FrameKind::output) return;
    if (queued) {
        queued_output_[frame.session_id] += frame.payload.size();
        return;
    }
    auto it = queued_output_.find(frame.session_id);
    if (it == queued_output_.end()) return;
    it->second -= frame.payload.size();
    if (it->second == 0) queued_output_.erase(it);
}

void Connection::enqueue(proto::Frame frame) {
    if (closed_ || closing_) return;
    const std::size_t after = queued_bytes_ + frame.payload.size();
    // The base allowance is checked first: counting the sessions is needed only past it.
    if (after > connection_queue_bytes && after > queue_limit()) {
        // A client that stops reading must not make the daemon hold its output without bound;
        // its sessions go on into their rings and can be attached again.
        log_line("a client stopped reading; closing it");
        close();
        return;
    }
    queued_bytes_ += frame.payload.size();
    count_output(frame, true);
    queue_.push_back(std::move(frame));
    wake_.cancel();
}

void Connection::close_after_flush() {
    closing_ = true;
    wake_.cancel();
}

void Connection::close() {
    if (closed_) return;
    closed_ = true;
    boost::system::error_code ignored;
    socket_.shutdown(proto::Socket::shutdown_both, ignored);
    socket_.close(ignored);
    wake_.cancel();
    greeting_deadline_.cancel();
    queue_.clear();
    queued_bytes_ = 0;
    queued_output_.clear();
    owner_.connection_closed(*this);
}

asio::awaitable<void> Connection::read_loop(std::shared_ptr<Connection> self) {
    while (!closed_) {
        auto frame = co_await reader_.read(socket_, greeted_ ? proto::FRAME_PAYLOAD_CAP : greeting_payload_cap);
        if (!frame) break;
        if (closed_ || closing_) break;
        co_await owner_.handle_frame(self, *frame);
    }
    if (!closing_) close();
}

// A client that connects and never greets would otherwise hold its descriptor and buffers forever.
asio::awaitable<void> Connection::greeting_watch([[maybe_unused]] std::shared_ptr<Connection> self) {
    auto [ec] = co_await greeting_deadline_.async_wait(asio::as_tuple(asio::use_awaitable));
    if (ec || greeted_ || closed_) co_return;
    log_line("a client sent no hello in time; closing it");
    close();
}

asio::awaitable<void> Connection::write_loop([[maybe_unused]] std::shared_ptr<Connection> self) {
    for (;;) {
        while (queue_.empty() && !closed_) {
            if (closing_) {
                close();
                co_return;
            }
            wake_.expires_at(asio::steady_timer::time_point::max());
            (void)co_await wake_.async_wait(asio::as_tuple(asio::use_awaitable));
        }
        if (closed_) co_return;
        // What is queued by now goes out in one write: one wake-up and one system call for many
        // frames, where a busy session's output and the events between it come in quick runs.
        std::vector<proto::Frame> batch;
        std::vector<std::string> heads;
        std::size_t batch_bytes = 0;
        while (!queue_.empty() && batch_bytes < write_batch_bytes) {
            proto::Frame frame = std::move(queue_.front());
            queue_.pop_front();
            queued_bytes_ -= frame.payload.size();
            count_output(frame, false);
            auto head = proto::encode_frame_head(frame);
            if (!head) {
                // Nothing of it is written, so the stream stays intact: only this frame is lost.
                log_line("dropped a frame: " + head.error());
                continue;
            }
            batch_bytes += head->size() + frame.payload.size();
            heads.push_back(std::move(*head));
            batch.push_back(std::move(frame));
        }
        if (batch.empty()) continue;
        // Made once both vectors are complete: growing them moves the strings the buffers point into.
        std::vector<asio::const_buffer> buffers;
        buffers.reserve(2 * batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            buffers.push_back(asio::buffer(heads[i]));
            buffers.push_back(asio::buffer(batch[i].payload));
        }
        asio::steady_timer stall(socket_.get_executor(), stalled_write_limit);
        auto outcome = co_await (asio::async_write(socket_, buffers, use_tuple) || stall.async_wait(use_tuple));
        if (outcome.index() == 1) {
            log_line("a client stopped reading; closing it");
            close();
            co_return;
        }
        if (auto [ec, n] = std::get<0>(outcome); !ec) continue;
        close();
        co_return;
    }
}

}  // namespace quorvane::daemond
