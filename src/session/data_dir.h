#pragma once
// The data folder (the one that holds servers.toml), the base of the logs and scrollback folders.
// Kept in this one place so that the stored-configuration component's own `data_dir` can take over.
#include <filesystem>

namespace quorvane::session {

// The executable's folder when a servers.toml is there (portable use), otherwise
// $XDG_CONFIG_HOME/Quorvane (~/.config/Quorvane when unset). Never fails; nothing is created.
std::filesystem::path data_dir();

}  // namespace quorvane::session
