#pragma once
// One SSH connection: a libssh session used only by its own owner thread, whose transport is one
// end of a socketpair that a pump on the async runtime feeds from the TCP socket. Owning the
// transport means that name lookup, connect and handshake can all be abandoned at a time limit.
#include <libssh/libssh.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "ssh/detail/outcome.h"
#include "ssh/ssh.h"

namespace quorvane::ssh {

namespace detail {
struct Core;
}

class Connection {
public:
    explicit Connection(boost::asio::any_io_executor executor);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs `fn` with the session on the owner thread and waits for its result until `deadline`
    // (none when it passed first; the work itself still finishes on the owner thread).
    // Not a coroutine itself: the job is queued before the caller first waits.
    template <class R>
    boost::asio::awaitable<std::optional<R>> run(std::function<R(ssh_session)> fn,
                                                 std::chrono::steady_clock::time_point deadline) {
        auto cell = std::make_shared<detail::Outcome<R>>();
        post([cell, fn = std::move(fn)](ssh_session s) { cell->set(fn(s)); });
        return detail::await_outcome(std::move(cell), deadline);
    }

    // Resolves and connects TCP on the owner thread, then starts the pump: the session's
    // transport. Errors are the cause only ("Connection refused (os error 111)").
    boost::asio::awaitable<std::optional<std::expected<void, std::string>>> open_transport(
        std::string host, std::uint16_t port, std::chrono::steady_clock::time_point deadline);

    // Stops everything at once: blocking libssh calls on the owner thread fail on the closed
    // transport, a pending name lookup or connect is given up.
    void abort();

private:
    void post(std::function<void(ssh_session)> job);

    std::shared_ptr<detail::Core> core_;
};

}  // namespace quorvane::ssh
