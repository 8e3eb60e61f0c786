#pragma once
// The daemon's state: the listening socket, the clients, the sessions, and what each request does.
// Everything here runs on one event-loop thread; only process spawning and killing run on a small
// pool beside it.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "daemond/connection.h"
#include "daemond/session.h"

namespace quorvane::daemond {

class Server final : public SessionOwner, public ConnectionOwner {
public:
    // Takes over a socket that is already bound and listening at `socket_path`.
    Server(boost::asio::io_context& io, boost::asio::local::stream_protocol::acceptor acceptor,
           std::filesystem::path socket_path);
    ~Server();

    // Serves until "shutdown" or SIGTERM; the socket file is gone when this returns.
    void run();

    boost::asio::awaitable<void> handle_frame(const std::shared_ptr<Connection>& c, const proto::Frame& f) override;
    void connection_closed(Connection& c) override;
    std::size_t sessions_attached_to(const Connection& c) const override;
    void session_ended(const std::string& id, const std::string& reason) override;
    void kill_tree(std::shared_ptr<Session> session) override;

private:
    boost::asio::awaitable<void> accept_loop();
    boost::asio::awaitable<void> reap_children();
    boost::asio::awaitable<void> handle_request(const std::shared_ptr<Connection>& c, const std::string& session_id,
                                                const proto::DaemonRequest& request);
    boost::asio::awaitable<void> open_session(std::shared_ptr<Connection> c, proto::request::Open open);
    boost::asio::awaitable<void> kill_and_end(std::shared_ptr<Session> session);
    boost::asio::awaitable<void> shut_down();
    void start_shutdown();
    std::shared_ptr<Session> find_session(const std::string& id) const;
    proto::event::Sessions list_sessions() const;

    boost::asio::io_context& io_;
    boost::asio::local::stream_protocol::acceptor acceptor_;
    std::filesystem::path socket_path_;
    boost::asio::thread_pool pool_{2};
    boost::asio::signal_set stop_signals_;
    boost::asio::signal_set child_signals_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::shared_ptr<Session>> sessions_;  // in the order they were opened
    std::vector<std::shared_ptr<Session>> unreaped_;  // ended sessions whose shell is still to collect
    bool shutting_down_ = false;
};

}  // namespace quorvane::daemond
