#pragma once
// One shell the daemon holds: its terminal, the output ring, the connection attached to it (if
// any) and the pacing of its output to that connection.
#include <sys/types.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "daemond/output_ring.h"
#include "daemond/shell_launch.h"
#include "proto/messages.h"

namespace quorvane::daemond {

class Connection;

// The same pacing as the application's own readers: stop reading while this much output is
// unacknowledged, go on under the low mark or after a quiet wait without any acknowledgement.
inline constexpr std::int64_t CREDIT_HIGH = 4 * 1024 * 1024;
inline constexpr std::int64_t CREDIT_LOW = 1024 * 1024;
inline constexpr auto CREDIT_WAIT = std::chrono::milliseconds(500);
inline constexpr std::size_t read_chunk_bytes = 65536;
// The most of one session's output that can wait unread in its client's queue: a reader stops
// once the unacknowledged count reaches `CREDIT_HIGH` (a replay is at most the ring, no more), and
// forgets the count only when the client has taken all of it.
inline constexpr std::size_t session_window_bytes = static_cast<std::size_t>(CREDIT_HIGH) + read_chunk_bytes;
static_assert(session_ring_bytes <= static_cast<std::size_t>(CREDIT_HIGH));

class Session;

class SessionOwner {
public:
    // The session's output has ended; `reason` is "eof", "closed" or "disconnected".
    virtual void session_ended(const std::string& id, const std::string& reason) = 0;
    // Ends the session's process tree off the event loop, then calls `end_after_kill`.
    virtual void kill_tree(std::shared_ptr<Session> session) = 0;

protected:
    ~SessionOwner() = default;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    // `terminal` is the master end the session reads and writes; `child` is its shell.
    Session(boost::asio::any_io_executor executor, SessionOwner& owner, std::string id, int terminal, local::Child child);

    const std::string& id() const { return id_; }
    pid_t pid() const { return child_.pid(); }
    std::uint64_t age_secs() const;
    bool attached() const { return !attached_.expired(); }
    bool attached_to(const Connection* c) const;

    // Starts reading the terminal; call once the opener has been told the id.
    void start();
    // Makes `c` the session's one client; the output from `since` on is replayed to it first.
    proto::event::Attached attach(const std::shared_ptr<Connection>& c, std::optional<std::uint64_t> since);
    // Attaches the opener, which has seen no output yet.
    void attach_opener(const std::shared_ptr<Connection>& c);
    void detach();
    void write_input(std::string bytes);
    void resize(std::uint32_t cols, std::uint32_t rows);
    void ack(std::uint64_t bytes);
    // Ends the shell and everything under it; the session then ends with "disconnected".
    void close();
    // After the tree kill: stops reading a terminal that something outside the tree holds open.
    void end_after_kill();
    // Collects the shell's exit status when it has ended; true once it has been collected.
    bool reap();
    bool reaped() const { return reaped_; }
    // The daemon is ending: the shell is being killed with all the others.
    void begin_shutdown() {
        close_requested_ = true;
        kill_in_flight_ = true;
    }
    // While a kill is under way the pid must not be collected, or it could be reused mid-kill.
    void set_kill_in_flight(bool on) { kill_in_flight_ = on; }

private:
    // Each loop holds `self` so the session lives while it runs.
    boost::asio::awaitable<void> read_loop(std::shared_ptr<Session> self);
    boost::asio::awaitable<void> write_loop(std::shared_ptr<Session> self);
    boost::asio::awaitable<void> wait_for_credit();
    // Takes, without waiting, output the terminal already holds; how many bytes of `room` it filled.
    std::size_t read_ready(std::span<char> room);

    SessionOwner& owner_;
    std::string id_;
    local::Child child_;
    boost::asio::posix::stream_descriptor terminal_;
    std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
    OutputRing ring_;
    std::weak_ptr<Connection> attached_;
    std::int64_t unacked_ = 0;
    boost::asio::steady_timer credit_timer_;
    std::deque<std::string> input_;
    std::size_t input_bytes_ = 0;
    bool writing_ = false;    // a write loop is draining `input_`
    bool input_cut_ = false;  // the last input was dropped; the client has been told
    bool close_requested_ = false;
    bool ended_ = false;
    bool reaped_ = false;
    bool kill_in_flight_ = false;
};

}  // namespace quorvane::daemond
