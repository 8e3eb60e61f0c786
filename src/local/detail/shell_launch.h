#pragma once
// The decisions of a shell launch, kept free of I/O where they can be, so tables can test them.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local/env_var.h"

namespace quorvane::local::detail {

// The program when the pane names none: the user's login shell ($SHELL, then the passwd entry),
// else "/bin/sh". PowerShell runs only when the pane or the settings name it.
std::string default_shell(const std::optional<std::string>& shell_var, const std::optional<std::string>& passwd_shell);

// Which prompt hook a program gets, from the last component of its path without its extension.
enum class ShellKind { powershell,
                       bash,
                       zsh,
                       other };
ShellKind shell_kind(std::string_view program);

// The PowerShell prompt hook: it keeps the shell's own prompt and writes OSC 7 before it.
std::string powershell_prompt_hook();
// "-NoExit", "-EncodedCommand" and the hook as UTF-16LE bytes in Base64.
std::vector<std::string> powershell_args();

// The generated start-up files of bash and zsh, below `folder`, rewritten when they differ.
struct HookFiles {
    std::filesystem::path bash_rc;  // given to bash with --rcfile
    std::filesystem::path zsh_dir;  // given to zsh as ZDOTDIR
};
std::expected<HookFiles, std::string> write_hook_files(const std::filesystem::path& folder);

// What a shell of `kind` is started with on top of its program: its arguments and the variables
// that lead it to its hook (the user's own ZDOTDIR kept for the hook to restore).
struct HookLaunch {
    std::vector<std::string> args;
    std::vector<EnvVar> env;
};
HookLaunch hook_launch(ShellKind kind, const std::optional<HookFiles>& files,
                       const std::optional<std::string>& user_zdotdir);

// The shell's environment, "NAME=value" each: `base`, then TERM, QUORVANE_SESSION, PATH with
// `bin_dir` first (when given and not already one of its folders, so that the folder of an
// installed application, such as /usr/bin, does not move ahead of the user's own), the hook's
// variables and the pane's own (keys trimmed, blank keys skipped). A later value replaces an
// earlier one of the same name.
std::vector<std::string> shell_environment(const std::vector<std::string>& base, const std::string& session_id,
                                           const std::optional<std::string>& bin_dir,
                                           const std::vector<EnvVar>& hook_env, const std::vector<EnvVar>& pane_env);

// The folder of this program's executable.
std::optional<std::filesystem::path> resource_dir();

// The folder of `quorvane-agent` that local shells get first on their PATH, given the folder of
// the application's executable: its "bin" in a build, or that folder itself where the agent client
// is installed beside the application.
std::optional<std::string> find_agent_bin_dir(const std::filesystem::path& program_dir);

// find_agent_bin_dir for this program's own folder.
std::optional<std::string> agent_bin_dir();

}  // namespace quorvane::local::detail
