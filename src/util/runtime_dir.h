#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace quorvane::util {

// The folder for the program's sockets and locks: $QUORVANE_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/quorvane, else /tmp/quorvane-<uid>. Created 0700 when missing; refused when it is
// not a real folder owned by this user, and made private again when others may enter it.
std::expected<std::filesystem::path, std::string> private_runtime_dir();

}  // namespace quorvane::util
