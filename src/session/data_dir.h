#pragma once
// The data folder (the one that holds servers.toml), the base of the logs and scrollback folders.
// The stored configuration decides where that is; this keeps the session code's one include.
#include <filesystem>

namespace quorvane::session {

// The folder of servers.toml (see config::data_dir). Never fails.
std::filesystem::path data_dir();

}  // namespace quorvane::session
