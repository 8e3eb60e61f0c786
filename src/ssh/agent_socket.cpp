/*
 * Moves whole agent messages over a non-blocking Unix socket while watching a second descriptor,
 * `give_up_fd`. Connecting, sending and receiving all try the system call first and turn to
 * `wait_for` on EAGAIN; that wait ends with an error once the second descriptor signals. A message
 * goes out through `framed` and comes in as a 4-byte prefix followed by the number of bytes it
 * announces.
 */
#include "ssh/agent_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "ssh/agent_protocol.h"
#include "util/os_error.h"

namespace quorvane::ssh::detail::agent {
namespace {

constexpr int busy_retry_ms = 50;

// Waits until `fd` is ready for `events`, or `timeout_ms` passes (false, no error). The
// connection's transport hanging up is the error.
std::expected<bool, std::string> wait_for(int fd, short events, int give_up_fd, int timeout_ms = -1) {
    // The transport is watched for hang-ups and not for data, since its own traffic must not end
    // the wait. Poll skips a negative `fd`, which leaves a timed sleep that a hang-up still cuts
    // short.
    pollfd fds[2] = {{fd, events, 0}, {give_up_fd, POLLRDHUP, 0}};
    for (;;) {
        int n = ::poll(fds, 2, timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(util::last_os_error_text());
        // Checked before readiness, so an ended connection wins when both descriptors signal at
        // once.
        if (fds[1].revents) return std::unexpected(gave_up_text);
        return n > 0;
    }
}

// Reads exactly `n` bytes; end of stream before the first is `peer_closed_text`.
std::expected<std::string, std::string> read_exactly(int fd, std::size_t n, int give_up_fd) {
    std::string out(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
            continue;
        }
        if (r == 0) return std::unexpected(got == 0 ? peer_closed_text : std::string("the agent's message was cut short"));
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return std::unexpected(util::last_os_error_text());
        if (auto ready = wait_for(fd, POLLIN, give_up_fd); !ready) return std::unexpected(ready.error());
    }
    return out;
}

}  // namespace

std::expected<util::UniqueFd, std::string> connect_agent_socket(const std::string& path, int give_up_fd) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that exactly fills the array is refused too: at least one zero byte must remain to
    // end it.
    if (path.size() >= sizeof addr.sun_path) return std::unexpected(util::os_error_text(ENAMETOOLONG));
    std::memcpy(addr.sun_path, path.data(), path.size());
    for (;;) {
        util::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) return std::unexpected(util::last_os_error_text());
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
        // A full listen queue is the agent being busy, not gone.
        if (errno != EAGAIN) return std::unexpected(util::last_os_error_text());
        if (auto waited = wait_for(-1, 0, give_up_fd, busy_retry_ms); !waited) return std::unexpected(waited.error());
    }
}

std::expected<void, std::string> send_message(int fd, std::string_view body, int give_up_fd) {
    const std::string bytes = framed(body);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // With MSG_NOSIGNAL a closed peer shows up as an EPIPE error instead of a SIGPIPE, which
        // by default ends the process.
        ssize_t w = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (w >= 0) {
            sent += static_cast<std::size_t>(w);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return std::unexpected(util::last_os_error_text());
        if (auto ready = wait_for(fd, POLLOUT, give_up_fd); !ready) return std::unexpected(ready.error());
    }
    return {};
}

std::expected<std::string, std::string> receive_message(int fd, int give_up_fd) {
    auto prefix = read_exactly(fd, 4, give_up_fd);
    if (!prefix) return prefix;
    // The announced length is checked before a buffer is sized from it.
    auto length = body_length(*prefix);
    if (!length) return std::unexpected(length.error());
    auto body = read_exactly(fd, *length, give_up_fd);
    // Once the prefix is read, a close before the body's first byte falls inside a message: a
    // prefix announcing 10 bytes and then a close is reported as cut short.
    if (!body && body.error() == peer_closed_text) return std::unexpected(std::string("the agent's message was cut short"));
    return body;
}

}  // namespace quorvane::ssh::detail::agent
