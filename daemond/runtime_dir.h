#pragma once
// The daemon's private folder, its one-instance lock and its listening socket.
#include <expected>
#include <filesystem>
#include <string>

#include "local/pty.h"

namespace quorvane::daemond {

using local::UniqueFd;

// Makes the folder (0700) when it is missing; refuses one that is not a plain folder, belongs to
// another user or lets anyone else in.
std::expected<void, std::string> prepare_runtime_dir(const std::filesystem::path& dir);

// The held lock, or none when another daemon holds it; an error when it cannot be tried.
std::expected<UniqueFd, std::string> take_instance_lock(const std::filesystem::path& dir);

// Removes a stale socket file (only the lock holder calls this) and listens at `path`, mode 0600.
std::expected<UniqueFd, std::string> listen_at(const std::filesystem::path& path);

}  // namespace quorvane::daemond
