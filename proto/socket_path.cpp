#include "proto/socket_path.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quorvane::proto {
namespace {

const char* nonempty_env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

}  // namespace

std::filesystem::path daemon_runtime_dir() {
    if (const char* dir = nonempty_env("QUORVANE_RUNTIME_DIR")) return dir;
    if (const char* xdg = nonempty_env("XDG_RUNTIME_DIR")) return std::filesystem::path(xdg) / "quorvane";
    return "/tmp/quorvane-" + std::to_string(::getuid());
}

std::filesystem::path daemon_socket_path() { return daemon_runtime_dir() / "daemon.sock"; }

}  // namespace quorvane::proto
