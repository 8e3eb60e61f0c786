#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "local/pty.h"
#include "util/os_error.h"

namespace quorvane::local {
namespace {

enum class Ready { fd,
                   stop };

// Waits until `fd` is ready for `events` or `stop` is signalled; stop wins when both are.
std::expected<Ready, std::string> wait_ready(int fd, short events, const WakeUp& stop) {
    pollfd fds[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR) return std::unexpected(util::last_os_error_text());
    }
    if (fds[1].revents != 0) return Ready::stop;
    return Ready::fd;
}

}  // namespace

WakeUp::WakeUp() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_) {
        std::fprintf(stderr, "quorvane: eventfd: %s\n", util::last_os_error_text().c_str());
        std::abort();
    }
}

void WakeUp::signal() const noexcept {
    std::uint64_t one = 1;
    // A full counter is still readable, which is all the waiters look at.
    while (::write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool WakeUp::signalled() const noexcept {
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

std::expected<std::size_t, std::string> read_some(int fd, std::span<char> buffer, const WakeUp& stop) {
    while (true) {
        auto ready = wait_ready(fd, POLLIN, stop);
        if (!ready) return std::unexpected(ready.error());
        if (*ready == Ready::stop) return 0;
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        // EIO is how a master end reports that the last holder of the terminal closed it.
        if (errno == EIO) return 0;
        if (errno != EAGAIN && errno != EINTR) return std::unexpected(util::last_os_error_text());
    }
}

std::expected<void, std::string> write_all(int fd, std::span<const char> bytes, const WakeUp& stop) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return std::unexpected(util::last_os_error_text());
        auto ready = wait_ready(fd, POLLOUT, stop);
        if (!ready) return std::unexpected(ready.error());
        if (*ready == Ready::stop) return std::unexpected(std::string("stopped"));
    }
    return {};
}

}  // namespace quorvane::local
