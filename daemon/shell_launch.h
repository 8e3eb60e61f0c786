#pragma once
// The one place the daemon starts and ends shells, kept narrow so the rest of the daemon does not
// depend on how a pseudo-terminal is made.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string>

#include "daemon/unique_fd.h"
#include "proto/messages.h"

namespace quorvane::daemon {

struct LaunchedShell {
    UniqueFd master;  // non-blocking, close-on-exec
    pid_t pid = -1;
};

// Starts the shell of an open request on a new pseudo-terminal by the rules of an in-process
// shell: program, environment, folder and the start-up line typed first.
std::expected<LaunchedShell, std::string> launch_shell(const proto::request::Open& open, const std::string& session_id);

// Resizes the terminal (low 16 bits of each, as the application does); errors are ignored.
void resize_shell(int master, std::uint32_t cols, std::uint32_t rows);

// Ends the shell with every process started under it. Blocking: run it off the event loop.
void kill_shell_tree(pid_t pid);

}  // namespace quorvane::daemon
