#include "ssh/detail/port_forward.h"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "command/app_context.h"
#include "command/runtime.h"
#include "session/output_path.h"
#include "ssh/detail/channel_bridge.h"
#include "ssh/detail/connection.h"
#include "util/os_error.h"

namespace quorvane::ssh::detail {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::size_t forward_buffer_bytes = 8192;

std::string error_text(const boost::system::error_code& ec) {
    return ec.category() == boost::system::system_category() ? util::os_error_text(ec.value()) : ec.message();
}

class Forward final : public PortForward, public std::enable_shared_from_this<Forward> {
public:
    Forward(command::AppContext& app, std::string session_id, std::shared_ptr<Connection> connection, config::Forward forward)
        : app_(app), session_id_(std::move(session_id)), connection_(std::move(connection)), forward_(std::move(forward)), strand_(asio::make_strand(app.runtime.io())), acceptor_(strand_) {}

    void start() { asio::co_spawn(strand_, serve(shared_from_this()), asio::detached); }

    void stop() override {
        cancelled_->store(true);
        connection_->wake();
        asio::post(strand_, [self = shared_from_this()] {
            boost::system::error_code ignored;
            self->acceptor_.close(ignored);
        });
    }

private:
    void say(const std::string& text) { session::session_output_push(app_, session_id_, forward_status_line(text)); }

    std::string local() const { return "[forward] localhost:" + std::to_string(forward_.localPort); }

    boost::system::error_code bind() {
        boost::system::error_code ec;
        const tcp::endpoint where(asio::ip::address_v4::loopback(), forward_.localPort);
        acceptor_.open(where.protocol(), ec);
        if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor_.bind(where, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        return ec;
    }

    static asio::awaitable<void> serve(std::shared_ptr<Forward> self) {
        if (self->cancelled_->load()) co_return;
        if (auto ec = self->bind()) {
            self->say(self->local() + " FAILED: " + error_text(ec));
            co_return;
        }
        self->say(self->local() + " \u2192 " + self->forward_.remoteHost + ":" + std::to_string(self->forward_.remotePort));
        for (;;) {
            auto [ec, socket] = co_await self->acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
            if (self->cancelled_->load()) co_return;
            if (ec) {
                self->say(self->local() + " closed: " + error_text(ec));
                self->cancelled_->store(true);
                self->connection_->wake();
                co_return;
            }
            boost::system::error_code peer_error;
            auto peer = socket.remote_endpoint(peer_error);
            if (peer_error) continue;
            BridgeRequest carried{.host = self->forward_.remoteHost,
                                  .port = self->forward_.remotePort,
                                  .originator_host = peer.address().to_string(),
                                  .originator_port = peer.port(),
                                  .socket = util::UniqueFd(socket.release()),
                                  .buffer_bytes = forward_buffer_bytes,
                                  .cancelled = self->cancelled_};
            self->connection_->add_channel(channel_bridge(std::move(carried)));
        }
    }

    command::AppContext& app_;
    std::string session_id_;
    std::shared_ptr<Connection> connection_;
    config::Forward forward_;
    asio::strand<asio::any_io_executor> strand_;
    tcp::acceptor acceptor_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

std::string forward_status_line(std::string_view text) {
    std::string line = "\x1b[90m";
    line += text;
    line += "\x1b[0m\r\n";
    return line;
}

std::shared_ptr<PortForward> start_port_forward(command::AppContext& app, std::string session_id,
                                                std::shared_ptr<Connection> connection, config::Forward forward) {
    auto f = std::make_shared<Forward>(app, std::move(session_id), std::move(connection), std::move(forward));
    f->start();
    return f;
}

}  // namespace quorvane::ssh::detail
