#include <algorithm>

#include "local/detail/shell_launch.h"
#include "util/base64.h"

namespace quorvane::local::detail {
namespace {

bool has_text(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

std::string default_shell(const std::optional<std::string>& shell_var, const std::optional<std::string>& passwd_shell) {
    if (has_text(shell_var)) return *shell_var;
    if (has_text(passwd_shell)) return *passwd_shell;
    return "/bin/sh";
}

ShellKind shell_kind(std::string_view program) {
    std::string_view name = program.substr(program.find_last_of('/') == std::string_view::npos
                                               ? 0
                                               : program.find_last_of('/') + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos && !(dot == 0 && name.find('.') == dot)) name = name.substr(0, dot);
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c); });
    if (lower == "powershell" || lower == "pwsh") return ShellKind::powershell;
    if (lower == "bash") return ShellKind::bash;
    if (lower == "zsh") return ShellKind::zsh;
    return ShellKind::other;
}

std::string powershell_prompt_hook() {
    // Paths here begin with "/", so "file://" and the path already make the three slashes.
    return "$global:__QuorvanePrompt = $function:prompt\n"
           "function global:prompt {\n"
           "  if ($PWD.Provider.Name -eq 'FileSystem') {\n"
           "    $e = [char]27\n"
           "    $p = ($PWD.ProviderPath -replace '\\\\','/') -replace '%','%25'\n"
           "    Write-Host -NoNewline ($e + ']7;file://' + $p + $e + '\\')\n"
           "  }\n"
           "  if ($global:__QuorvanePrompt) { & $global:__QuorvanePrompt } else { 'PS ' + $PWD.Path + '> ' }\n"
           "}";
}

std::vector<std::string> powershell_args() {
    std::string utf16;
    for (char c : powershell_prompt_hook()) {
        utf16.push_back(c);  // the hook is ASCII
        utf16.push_back('\0');
    }
    return {"-NoExit", "-EncodedCommand", util::base64_encode(utf16)};
}

HookLaunch hook_launch(ShellKind kind, const std::optional<HookFiles>& files,
                       const std::optional<std::string>& user_zdotdir) {
    switch (kind) {
        case ShellKind::powershell: return {powershell_args(), {}};
        case ShellKind::bash:
            if (files) return {{"--rcfile", files->bash_rc.string()}, {}};
            break;
        case ShellKind::zsh:
            if (files) {
                HookLaunch launch{{}, {{"ZDOTDIR", files->zsh_dir.string()}}};
                if (user_zdotdir) launch.env.push_back({"QUORVANE_USER_ZDOTDIR", *user_zdotdir});
                return launch;
            }
            break;
        case ShellKind::other: break;
    }
    return {};
}

}  // namespace quorvane::local::detail
