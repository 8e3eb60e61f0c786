#pragma once
// How a local shell is started, wherever it runs: in the application or in the background daemon.
// Both build its program, arguments, environment and folder here, so a pane's shell is the same
// shell in either place.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "local/env_var.h"
#include "local/pty.h"

namespace quorvane::local {

struct ShellRequest {
    std::optional<std::string> shell;    // none: the default shell
    std::optional<std::string> cwd;      // none or empty: the home folder
    std::vector<EnvVar> env;             // the pane's own variables, as it gave them
    std::optional<std::string> bin_dir;  // put first on PATH
};

// The program (the request's, else the default shell), its prompt hook (for bash and zsh the
// start-up files written below `hook_folder`; without them the shell starts without reporting its
// folder), the environment of this process with the session's variables on top, and the folder.
local::Command local_shell_command(const ShellRequest& request, const std::string& session_id,
                                   const std::filesystem::path& hook_folder);

// The name ("bash", "zsh", "fish") of the shell a request without a program starts: what the page
// titles a new local tab with.
std::string default_shell_name();

}  // namespace quorvane::local
