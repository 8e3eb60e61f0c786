/*
 * Opens a pseudo-terminal pair, sets its size and makes further descriptors of an end. Failures
 * come back as text, and descriptors already opened are closed by their owners.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "local/pty.h"
#include "util/os_error.h"

namespace quorvane::local {

std::expected<Pty, std::string> open_pty(WindowSize size) {
    // Reads errno when called, so it must directly follow the failing call.
    auto failed = [] { return std::unexpected("openpty failed: " + util::last_os_error_text()); };
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!master) return failed();
    // The slave cannot be opened until the master has been unlocked.
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return failed();
    char name[128];
    // ptsname_r returns its error number, so the text is made from that.
    if (int e = ::ptsname_r(master.get(), name, sizeof name); e != 0) {
        return std::unexpected("openpty failed: " + util::os_error_text(e));
    }
    // Opened here rather than in the child: while we hold it, the master never reads as hung up
    // before the child has the terminal open.
    UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) return failed();
    // Sized before any program starts, so the shell's first look finds the requested size.
    if (auto r = resize(master.get(), size); !r) return std::unexpected("openpty failed: " + r.error());
    return Pty{std::move(master), std::move(slave)};
}

std::expected<void, std::string> resize(int master, WindowSize size) {
    struct winsize ws {};
    ws.ws_row = size.rows;
    ws.ws_col = size.cols;
    if (::ioctl(master, TIOCSWINSZ, &ws) != 0) return std::unexpected(util::last_os_error_text());
    return {};
}

std::expected<UniqueFd, std::string> duplicate(int fd) {
    // The minimum of 3 keeps the copy off the standard descriptors; it shares the original's
    // non-blocking mode.
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!copy) return std::unexpected(util::last_os_error_text());
    return copy;
}

}  // namespace quorvane::local
