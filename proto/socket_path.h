#pragma once
// Where the daemon socket lives, for both ends: QUORVANE_RUNTIME_DIR when set (tests), else
// $XDG_RUNTIME_DIR/quorvane, else /tmp/quorvane-<uid>.
#include <expected>
#include <filesystem>
#include <string>

namespace quorvane::proto {

std::filesystem::path daemon_runtime_dir();
std::filesystem::path daemon_socket_path();

// Whether `dir` is fit to hold the socket: a plain folder of this user that nobody else may enter.
// The daemon refuses any other; the application names the fault when the daemon will not start.
std::expected<void, std::string> check_runtime_dir(const std::filesystem::path& dir);

}  // namespace quorvane::proto
