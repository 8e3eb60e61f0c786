/*
 * Prepares what one daemon needs on disk before it can serve: a private folder, a lock file inside
 * it and a listening Unix socket. The calls belong in that order, because the lock lives in the
 * folder and `listen_at` deletes whatever socket file is there, which would cut off a running
 * daemon if the lock were not held.
 */
#include "daemond/runtime_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "proto/socket_path.h"
#include "util/os_error.h"

namespace quorvane::daemond {

std::expected<void, std::string> prepare_runtime_dir(const std::filesystem::path& dir) {
    std::error_code ignored;
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ignored);
    // An existing entry is accepted here whatever it is, since the check at the end judges both
    // cases.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected("mkdir " + dir.string() + ": " + util::last_os_error_text());
    }
    return proto::check_runtime_dir(dir);
}

std::expected<UniqueFd, std::string> take_instance_lock(const std::filesystem::path& dir) {
    const auto path = dir / "daemon.lock";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return std::unexpected("open " + path.string() + ": " + util::last_os_error_text());
    // The kernel drops this lock when the last descriptor for the open file closes, so a crashed
    // daemon leaves the file but no lock. The caller must keep the returned descriptor for as long
    // as it serves.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return UniqueFd();
        return std::unexpected("lock " + path.string() + ": " + util::last_os_error_text());
    }
    return fd;
}

std::expected<UniqueFd, std::string> listen_at(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Equal length is refused too, because the copy below includes the terminating zero.
    if (path.native().size() >= sizeof addr.sun_path) return std::unexpected("socket path too long: " + path.string());
    std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected("remove stale " + path.string() + ": " + util::last_os_error_text());
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::unexpected("socket: " + util::last_os_error_text());
    // The mode is set by the umask at bind time, so there is no moment with a wider one.
    const mode_t old_mask = ::umask(0177);
    const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // Saved at once, so restoring the umask cannot disturb the error that is reported.
    const int bind_errno = errno;
    ::umask(old_mask);
    if (bound != 0) return std::unexpected("bind " + path.string() + ": " + util::os_error_text(bind_errno));
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 64) != 0) {
        return std::unexpected("listen " + path.string() + ": " + util::last_os_error_text());
    }
    return fd;
}

}  // namespace quorvane::daemond
