/*
 * Finds the agent socket from the environment, the most specific variable first, and tells whether
 * a path is the one a plain session would use.
 */
#include "agent_path/agent_socket_path.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quorvane::agent_path {
namespace {

const char* nonempty_env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

std::filesystem::path session_runtime_dir() {
    if (const char* xdg = nonempty_env("XDG_RUNTIME_DIR")) return std::filesystem::path(xdg) / "quorvane";
    return "/tmp/quorvane-" + std::to_string(::getuid());
}

}  // namespace

std::filesystem::path agent_socket_path() {
    if (const char* own = nonempty_env("QUORVANE_AGENT_SOCK")) return own;
    if (const char* dir = nonempty_env("QUORVANE_RUNTIME_DIR")) return std::filesystem::path(dir) / "agent.sock";
    return session_runtime_dir() / "agent.sock";
}

// Leaves both QUORVANE_ variables out on purpose; paths are compared as written, with no links
// resolved.
bool is_default_agent_socket(const std::filesystem::path& path) { return path == session_runtime_dir() / "agent.sock"; }

}  // namespace quorvane::agent_path
