/*
 * Carries one request and one reply over a local stream socket: connect, send the whole line, then
 * gather bytes up to the first LF. Failures come back as text in the result. No timeout is set, so
 * the caller blocks until the server answers or closes.
 */
#include "socket_exchange.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "util/os_error.h"
#include "util/unique_fd.h"

namespace quorvane::agent_cli {
namespace {

// The error number comes in as an argument, so building the text cannot change it first.
std::unexpected<std::string> failure(const std::filesystem::path& path, const char* step, int errnum) {
    return std::unexpected(std::string(step) + " " + path.string() + ": " + util::os_error_text(errnum));
}

}  // namespace

std::expected<std::string, std::string> exchange_line(const std::filesystem::path& path, const std::string& line) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below includes the closing zero. With the 108 bytes of `sun_path` on Linux, a path
    // of 107 bytes fits and one of 108 is refused.
    if (path.native().size() >= sizeof address.sun_path) return failure(path, "connect", ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    util::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return failure(path, "socket", errno);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return failure(path, "connect", errno);
    }

    std::string out = line + "\n";
    for (std::size_t sent = 0; sent < out.size();) {
        // One send may take only part of the line, so the next starts at `sent`. MSG_NOSIGNAL
        // turns a closed peer into EPIPE instead of a SIGPIPE that would end the program.
        ssize_t n = ::send(fd.get(), out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A server that closes before it has read the request gives no reply.
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return std::unexpected("no reply from " + path.string());
        // A return of 0 sets no errno, so EPIPE stands in for it.
        if (n <= 0) return failure(path, "write", n < 0 ? errno : EPIPE);
        sent += static_cast<std::size_t>(n);
    }

    std::string reply;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            reply.append(buffer, static_cast<std::size_t>(n));
            // A reply may arrive in pieces: `{"ok"` and then `:1}` with its LF give `{"ok":1}`.
            // Bytes after the first LF are dropped.
            if (auto lf = reply.find('\n'); lf != std::string::npos) return reply.substr(0, lf);
            continue;
        }
        // The server closes once the reply is out; the end, or a reset, without a whole line is
        // no reply at all.
        if (n == 0 || errno == ECONNRESET) return std::unexpected("no reply from " + path.string());
        return failure(path, "read", errno);
    }
}

}  // namespace quorvane::agent_cli
