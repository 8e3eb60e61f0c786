#include "daemond/session.h"

#include <sys/wait.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>

#include "daemond/connection.h"
#include "daemond/log.h"
#include "proto/frame.h"

namespace quorvane::daemond {
namespace asio = boost::asio;

namespace {
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// Input a shell has not read yet; past this a client's further input is dropped, not buffered, and
// the client is told.
constexpr std::size_t input_queue_bytes = 64 * 1024 * 1024;
}  // namespace

Session::Session(asio::any_io_executor executor, SessionOwner& owner, std::string id, int terminal, local::Child child)
    : owner_(owner),
      id_(std::move(id)),
      child_(std::move(child)),
      terminal_(executor, terminal),
      credit_timer_(executor) {}

std::uint64_t Session::age_secs() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - created_).count());
}

bool Session::attached_to(const Connection* c) const {
    auto current = attached_.lock();
    return current && current.get() == c;
}

void Session::start() {
    // For `read_ready`, which must find the terminal empty rather than wait on it.
    boost::system::error_code ignored;
    terminal_.non_blocking(true, ignored);
    asio::co_spawn(terminal_.get_executor(), read_loop(shared_from_this()), asio::detached);
}

std::size_t Session::read_ready(std::span<char> room) {
    // A terminal hands out at most about 4 KiB per read. What a busy shell has written beyond that
    // goes out with it as one frame: each frame costs both sides a wake-up, a write and an event,
    // and an acknowledgement back, whatever its size.
    std::size_t taken = 0;
    while (taken < room.size()) {
        boost::system::error_code ec;
        const std::size_t n = terminal_.read_some(asio::buffer(room.data() + taken, room.size() - taken), ec);
        // Nothing more now, or the end: the next wait for output finds the end again and reports it.
        if (ec || n == 0) break;
        taken += n;
    }
    return taken;
}

void Session::attach_opener(const std::shared_ptr<Connection>& c) {
    attached_ = c;
    unacked_ = 0;
}

proto::event::Attached Session::attach(const std::shared_ptr<Connection>& c, std::optional<std::uint64_t> since) {
    const ReplayPlan plan = plan_replay(since, ring_.start(), ring_.total());
    const proto::event::Attached answer{plan.from, ring_.total(), plan.lost};
    // A client attaching again takes the session over; the one before it is told why it lost the
    // session, rather than typing on into nothing.
    if (auto previous = attached_.lock(); previous && previous != c) {
        previous->send_event(id_, proto::event::Closed{std::string(proto::taken_over_reason)});
    }
    attached_ = c;
    c->send_event(id_, answer);
    std::string replay = ring_.read_from(plan.from);
    unacked_ = static_cast<std::int64_t>(replay.size());
    for (std::size_t at = 0; at < replay.size(); at += proto::input_chunk_bytes) {
        c->send_output(id_, replay.substr(at, proto::input_chunk_bytes));
    }
    credit_timer_.cancel();
    return answer;
}

void Session::detach() {
    attached_.reset();
    unacked_ = 0;
    credit_timer_.cancel();
}

void Session::write_input(std::string bytes) {
    if (ended_ || bytes.empty()) return;
    if (input_bytes_ + bytes.size() > input_queue_bytes) {
        // Once per run of dropped input: the pane says so once, not for every chunk of a paste.
        if (!input_cut_) {
            log_line("session " + id_ + ": input dropped, the shell is not reading");
            if (auto c = attached_.lock()) c->send_event(id_, proto::event::InputCut{});
        }
        input_cut_ = true;
        return;
    }
    input_bytes_ += bytes.size();
    input_.push_back(std::move(bytes));
    if (!writing_) {
        writing_ = true;
        asio::co_spawn(terminal_.get_executor(), write_loop(shared_from_this()), asio::detached);
    }
}

void Session::resize(std::uint32_t cols, std::uint32_t rows) {
    if (!ended_) resize_shell(terminal_.native_handle(), cols, rows);
}

void Session::ack(std::uint64_t bytes) {
    const auto taken = static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX));
    unacked_ = std::max<std::int64_t>(0, unacked_ - taken);
    credit_timer_.cancel();
}

void Session::close() {
    if (close_requested_ || ended_) return;
    close_requested_ = true;
    owner_.kill_tree(shared_from_this());
}

void Session::end_after_kill() {
    if (ended_) return;
    // Something outside the tree may still hold the terminal open; closing our end ends the read.
    boost::system::error_code ignored;
    terminal_.cancel(ignored);
}

bool Session::reap() {
    if (reaped_ || kill_in_flight_) return reaped_;
    // Look without collecting; only an ended shell is then waited for, which returns at once.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child_.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child_.pid()) {
        child_.wait();
        reaped_ = true;
    } else if (errno == ECHILD) {
        reaped_ = true;
    }
    return reaped_;
}

asio::awaitable<void> Session::read_loop([[maybe_unused]] std::shared_ptr<Session> self) {
    std::string buffer(read_chunk_bytes, '\0');
    std::string reason;
    for (;;) {
        auto [ec, n] = co_await terminal_.async_read_some(asio::buffer(buffer), use_tuple);
        if (ec) {
            // The terminal's far end closing reads as EIO on Linux: the shell's output has ended.
            if (close_requested_) reason = "disconnected";
            else if (ec == asio::error::eof || ec.value() == EIO) reason = "eof";
            else reason = "closed";
            break;
        }
        n += read_ready(std::span<char>(buffer).subspan(n));
        std::string chunk = buffer.substr(0, n);
        ring_.push(chunk);
        if (auto c = attached_.lock()) {
            unacked_ += static_cast<std::int64_t>(n);
            c->send_output(id_, std::move(chunk));
            if (unacked_ >= CREDIT_HIGH) co_await wait_for_credit();
        }
    }
    ended_ = true;
    credit_timer_.cancel();
    boost::system::error_code ignored;
    terminal_.close(ignored);
    owner_.session_ended(id_, reason);
}

asio::awaitable<void> Session::wait_for_credit() {
    while (unacked_ >= CREDIT_LOW && attached() && !close_requested_) {
        credit_timer_.expires_after(CREDIT_WAIT);
        auto [ec] = co_await credit_timer_.async_wait(use_tuple);
        if (!ec) {
            // No acknowledgement for a while. While the client has not even taken our output off
            // the socket its window really is full, and more would only pile up in its queue;
            // once it has, forget the count rather than stall the shell.
            auto c = attached_.lock();
            if (c && c->queued_output(id_) > 0) continue;
            unacked_ = 0;
            break;
        }
        // Woken by an acknowledgement, an attach or a detach: look again, with a fresh wait.
    }
}

asio::awaitable<void> Session::write_loop([[maybe_unused]] std::shared_ptr<Session> self) {
    while (!input_.empty() && !ended_) {
        std::string& next = input_.front();
        auto [ec, n] = co_await asio::async_write(terminal_, asio::buffer(next), use_tuple);
        if (ec) {
            input_.clear();
            input_bytes_ = 0;
            break;
        }
        input_bytes_ -= next.size();
        input_.pop_front();
    }
    // The shell has caught up: input dropped from now on is a new cut, worth telling again.
    if (input_.empty()) input_cut_ = false;
    writing_ = false;
}

}  // namespace quorvane::daemond
