/*
 * Chooses the daemon's runtime folder from the environment, names the socket inside it, and
 * separately checks that a folder already on disk is private to this user.
 */
#include "proto/socket_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/os_error.h"

namespace quorvane::proto {
namespace {

const char* nonempty_env(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset; an empty XDG_RUNTIME_DIR would otherwise give the
    // relative path "quorvane".
    return v && *v ? v : nullptr;
}

}  // namespace

std::filesystem::path daemon_runtime_dir() {
    if (const char* dir = nonempty_env("QUORVANE_RUNTIME_DIR")) return dir;
    if (const char* xdg = nonempty_env("XDG_RUNTIME_DIR")) return std::filesystem::path(xdg) / "quorvane";
    return "/tmp/quorvane-" + std::to_string(::getuid());
}

std::filesystem::path daemon_socket_path() { return daemon_runtime_dir() / "daemon.sock"; }

std::expected<void, std::string> check_runtime_dir(const std::filesystem::path& dir) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder fails the next test.
    if (::lstat(dir.c_str(), &st) != 0) return std::unexpected("stat " + dir.string() + ": " + util::last_os_error_text());
    if (!S_ISDIR(st.st_mode)) return std::unexpected("runtime folder " + dir.string() + " is not a folder");
    if (st.st_uid != ::geteuid()) {
        return std::unexpected("runtime folder " + dir.string() + " belongs to uid " + std::to_string(st.st_uid));
    }
    // Any group or other bit fails: 0750 & 077 leaves 050, while 0700 leaves 0.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
        return std::unexpected("runtime folder " + dir.string() + " has mode " + mode + ", not 0700");
    }
    return {};
}

}  // namespace quorvane::proto
