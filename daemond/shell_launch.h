#pragma once
// The one place the daemon starts and ends shells, on the shared pseudo-terminal and
// process-tree libraries, by the same launch rules as the application's in-process shells.
#include <cstdint>
#include <expected>
#include <string>

#include "local/pty.h"
#include "proto/messages.h"

namespace quorvane::daemond {

struct LaunchedShell {
    local::UniqueFd master;  // non-blocking, close-on-exec
    local::Child child;
};

// The program, arguments, environment and folder for an open request, as an in-process shell of
// the same pane would get them; `pathPrepend` goes first on PATH when it is a folder. The prompt
// hook's start-up files live in the daemon's private runtime folder.
local::Command shell_command(const proto::request::Open& open, const std::string& session_id);

// Opens a terminal of the request's size and starts the shell on it.
std::expected<LaunchedShell, std::string> launch_shell(const proto::request::Open& open, const std::string& session_id);

// The low 16 bits of each, as the application does; errors are ignored.
void resize_shell(int master, std::uint32_t cols, std::uint32_t rows);

}  // namespace quorvane::daemond
