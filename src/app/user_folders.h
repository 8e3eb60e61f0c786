#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quorvane::app {

// An XDG user folder ("DESKTOP", "DOWNLOAD") from user-dirs.dirs, else its usual place under home
// when that folder exists; nullopt otherwise.
std::optional<std::string> xdg_user_folder(const std::string& home, const std::string& kind);

// "/" and then the user's own mount points under /media/$USER, /run/media/$USER and /mnt, as
// listed in the given mounts table (the text of /proc/self/mounts).
std::vector<std::string> drive_roots(const std::string& mounts_table, const std::string& user);

}  // namespace quorvane::app
