#pragma once
// One SSH connection: a libssh session used only by its own owner thread, whose transport is the
// TCP socket that thread connected, which libssh reads itself, or, behind a jump server, one end
// of a socketpair that the jump connection's own thread feeds from a forwarding channel. Owning
// the transport means that name lookup, connect and handshake can all be abandoned at a time
// limit: ending the transport's stream fails a blocking libssh call.
//
// Until `start_serving` the owner thread runs blocking jobs one after another (handshake, login).
// From then on it serves channels: it waits on the transport and on its wake-up, advances every
// channel after each wake-up, sends keepalives when the server has been silent too long, and
// ends a connection on which no channel has moved data for the inactivity limit.
#include <libssh/libssh.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "command/await_safe.h"
#include "ssh/detail/outcome.h"
#include "ssh/detail/served_channel.h"
#include "ssh/ssh.h"
#include "util/unique_fd.h"

namespace quorvane::ssh {

namespace detail {
struct Core;

// How the serving loop tells a dead or forgotten connection from a live one.
struct LivenessLimits {
    // A keepalive when the server has been silent this long; the connection is dropped when one
    // falls due with `max_unanswered` still unanswered.
    std::chrono::milliseconds keepalive_interval{30'000};
    int max_unanswered = 3;
    // Dropped when no channel data has moved either way for this long.
    std::chrono::milliseconds inactivity{21'600'000};
};
// Tests shorten them.
void set_liveness_limits_for_tests(LivenessLimits limits);
}  // namespace detail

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
    // Any other owning callable arriving as a temporary would be destroyed twice when the call is
    // written inside a co_await (see command/await_safe.h): name it as a std::function first.
    template <class R, class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, std::function<R(ssh_session)>> && !command::SafeInCoAwait<F>)
        boost::asio::awaitable<std::optional<R>> run(F&& fn, std::chrono::steady_clock::time_point deadline)
    = delete;

    // Resolves and connects TCP on the owner thread: the socket becomes the session's transport.
    // Errors are the cause only ("Connection refused (os error 111)").
    boost::asio::awaitable<std::optional<std::expected<void, std::string>>> open_transport(
        std::string host, std::uint16_t port, std::chrono::steady_clock::time_point deadline);

    // Uses `fd` (one end of a socketpair whose other end another connection feeds) as transport.
    void adopt_transport(util::UniqueFd fd);

    // Logged in: from now on the owner thread serves channels and keepalives.
    void start_serving();

    // Adds a channel made on the owner thread and waits until it has opened, failed, or `deadline`
    // passed (none).
    boost::asio::awaitable<std::optional<std::expected<void, std::string>>> open_channel(
        detail::ChannelMaker make, std::chrono::steady_clock::time_point deadline);
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, detail::ChannelMaker> && !command::SafeInCoAwait<F>)
        boost::asio::awaitable<std::optional<std::expected<void, std::string>>> open_channel(
            F&& make, std::chrono::steady_clock::time_point deadline)
    = delete;

    // Adds a channel whose opening nobody waits for.
    void add_channel(detail::ChannelMaker make);

    // Makes the owner thread look at its channels again (new input, a reader caught up).
    void wake();
    // The same as a callable that holds the connection only weakly.
    std::function<void()> waker() const;

    // Stops everything at once: blocking libssh calls on the owner thread fail on the closed
    // transport, a pending name lookup or connect is given up.
    void abort();

private:
    void post(std::function<void(ssh_session)> job);

    std::shared_ptr<detail::Core> core_;
};

}  // namespace quorvane::ssh
