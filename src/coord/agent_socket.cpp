#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "agent_path/agent_socket_path.h"
#include "coord/detail/agent_socket.h"
#include "util/os_error.h"
#include "util/runtime_dir.h"

namespace quorvane::coord::detail {
namespace {

std::unexpected<std::string> os_failure(int errnum) { return std::unexpected(util::os_error_text(errnum)); }

// The runtime folder is checked and made private; a folder named through QUORVANE_AGENT_SOCK is
// the user's own choice and only created when missing.
std::expected<std::filesystem::path, std::string> socket_location() {
    const char* own = std::getenv("QUORVANE_AGENT_SOCK");
    if (!own || !*own) {
        auto dir = util::private_runtime_dir();
        if (!dir) return std::unexpected(dir.error());
        return *dir / "agent.sock";
    }
    std::filesystem::path path = agent_path::agent_socket_path();
    std::filesystem::path dir = path.parent_path();
    if (!dir.empty() && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_failure(errno);
    return path;
}

}  // namespace

std::expected<AgentSocket, std::string> open_agent_socket() {
    auto path = socket_location();
    if (!path) return std::unexpected(path.error());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path->native().size() >= sizeof address.sun_path) return os_failure(ENAMETOOLONG);
    std::memcpy(address.sun_path, path->c_str(), path->native().size() + 1);

    AgentSocket out;
    out.path = *path;
    std::string lock_path = path->native() + ".lock";
    out.lock = util::UniqueFd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out.lock) return os_failure(errno);
    if (::flock(out.lock.get(), LOCK_EX | LOCK_NB) != 0) return os_failure(errno);

    // Holding the lock, a socket left at the path belongs to a server that has ended.
    struct stat st {};
    if (::lstat(path->c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return os_failure(EEXIST);
        if (::unlink(path->c_str()) != 0) return os_failure(errno);
    }
    out.listener = util::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!out.listener) return os_failure(errno);
    if (::bind(out.listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return os_failure(errno);
    }
    if (::chmod(path->c_str(), 0600) != 0) return os_failure(errno);
    if (::listen(out.listener.get(), SOMAXCONN) != 0) return os_failure(errno);
    return out;
}

bool peer_is_same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

}  // namespace quorvane::coord::detail
