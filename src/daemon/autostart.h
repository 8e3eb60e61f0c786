#pragma once
// Finding the daemon program and keeping its autostart entry (an XDG autostart desktop entry,
// $XDG_CONFIG_HOME/autostart/quorvane-daemon.desktop) in line with the `useDaemon` setting.
#include <filesystem>
#include <optional>

namespace quorvane::daemon {

enum class DaemonSearch {
    installed,           // the copy an autostart entry names (util::lasting_program)
    with_working_folder  // beside the executable, then the installed bin folder, then, in debug
                         // builds only, the build folders under the working folder
};

// The first candidate that exists, or nullopt.
std::optional<std::filesystem::path> daemon_exe_path(DaemonSearch search);

// With `enabled` and a daemon program that exists, writes the entry that starts it with
// "--autostart" at login; otherwise removes the entry. Failures are ignored: the entry is a
// convenience, and the setting that asked for it is already saved.
void daemon_autostart(bool enabled, const std::optional<std::filesystem::path>& exe);

// Where the entry lives; nullopt when there is no home folder to put it in.
std::optional<std::filesystem::path> autostart_entry_path();

}  // namespace quorvane::daemon
