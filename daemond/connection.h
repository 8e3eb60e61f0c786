#pragma once
// One client of the daemon socket: a reader that hands each frame to the server in arrival order,
// and a writer that drains a bounded queue of outgoing frames.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "proto/frame.h"
#include "proto/frame_io.h"
#include "proto/messages.h"

namespace quorvane::daemond {

class Connection;

// Outgoing frames a client may leave unread before it is given up: this much for replays and
// events, and on top of it each attached session's own output window (see `session_window_bytes`),
// so a client that reads, however many busy sessions it holds, is never given up.
inline constexpr std::size_t connection_queue_bytes = 16 * 1024 * 1024;
// A client whose socket takes no byte for this long has stopped reading and is given up; its
// sessions go on into their rings.
inline constexpr auto stalled_write_limit = std::chrono::seconds(10);
// Before its greeting a client may send nothing bigger than a hello, and must greet within the
// time the application itself waits for the answer.
inline constexpr std::size_t greeting_payload_cap = 1024;
inline constexpr auto greeting_limit = std::chrono::seconds(3);

class ConnectionOwner {
public:
    virtual boost::asio::awaitable<void> handle_frame(const std::shared_ptr<Connection>& c, const proto::Frame& f) = 0;
    // Called once, when the connection closes for any reason.
    virtual void connection_closed(Connection& c) = 0;
    // How many sessions have `c` as their client.
    virtual std::size_t sessions_attached_to(const Connection& c) const = 0;

protected:
    ~ConnectionOwner() = default;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(proto::Socket socket, ConnectionOwner& owner);

    void start();
    void send_event(const std::string& session_id, const proto::Event& event);
    void send_output(const std::string& session_id, std::string bytes);
    // Sends what is queued, then closes: for a refused greeting.
    void close_after_flush();
    void close();

    // Output of the session still waiting here, not yet taken by the client.
    std::size_t queued_output(const std::string& session_id) const;

    bool greeted() const { return greeted_; }
    void set_greeted();

private:
    boost::asio::awaitable<void> read_loop(std::shared_ptr<Connection> self);
    boost::asio::awaitable<void> write_loop(std::shared_ptr<Connection> self);
    boost::asio::awaitable<void> greeting_watch(std::shared_ptr<Connection> self);
    void enqueue(proto::Frame frame);
    std::size_t queue_limit() const;
    void count_output(const proto::Frame& frame, bool queued);

    proto::Socket socket_;
    proto::FrameReader reader_;
    ConnectionOwner& owner_;
    std::deque<proto::Frame> queue_;
    std::size_t queued_bytes_ = 0;
    std::unordered_map<std::string, std::size_t> queued_output_;  // by session id
    boost::asio::steady_timer wake_;
    boost::asio::steady_timer greeting_deadline_;
    bool greeted_ = false;
    bool closing_ = false;
    bool closed_ = false;
};

}  // namespace quorvane::daemond
