/*
 * Turns an open request into a running shell. The pseudo-terminal is opened first, then the
 * command built from the request is spawned on its slave end, and the caller receives the master
 * end together with the child. A failure at either step comes back as that step's own error text.
 */
#include "daemond/shell_launch.h"

#include <sys/stat.h>

#include "local/shell_command.h"
#include "proto/socket_path.h"

namespace quorvane::daemond {
namespace {

bool is_dir(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as one.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

local::Command shell_command(const proto::request::Open& open, const std::string& session_id) {
    local::ShellRequest request;
    request.shell = open.shell;
    request.cwd = open.cwd;
    for (const auto& [key, value] : open.env) request.env.push_back({key, value});
    // A path that is not an existing folder is skipped without an error, and the shell still
    // starts.
    if (open.path_prepend && is_dir(*open.path_prepend)) request.bin_dir = open.path_prepend;
    return local::local_shell_command(request, session_id, proto::daemon_runtime_dir() / "shell");
}

std::expected<LaunchedShell, std::string> launch_shell(const proto::request::Open& open, const std::string& session_id) {
    auto terminal = local::open_pty(local::clamped_window_size(open.cols, open.rows));
    if (!terminal) return std::unexpected(terminal.error());
    auto child = local::spawn(std::move(terminal->slave), shell_command(open, session_id));
    if (!child) return std::unexpected(child.error());
    return LaunchedShell{std::move(terminal->master), std::move(*child)};
}

void resize_shell(int master, std::uint32_t cols, std::uint32_t rows) {
    (void)local::resize(master, local::clamped_window_size(cols, rows));
}

}  // namespace quorvane::daemond
