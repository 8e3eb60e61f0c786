#pragma once
// Where the daemon socket lives, for both ends: QUORVANE_RUNTIME_DIR when set (tests), else
// $XDG_RUNTIME_DIR/quorvane, else /tmp/quorvane-<uid>.
#include <filesystem>

namespace quorvane::proto {

std::filesystem::path daemon_runtime_dir();
std::filesystem::path daemon_socket_path();

}  // namespace quorvane::proto
