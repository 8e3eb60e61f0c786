/*
 * Builds the text typed into a fresh remote shell from the connect parameters. The order matters:
 * variables are exported first, then the folder is entered, then the prompt hook is installed, and
 * the user's own command comes last so that it runs with all of that in place. Parts that are
 * absent or blank add nothing, so the script can be empty.
 */
#include "ssh/detail/startup_script.h"

#include <algorithm>

#include "util/utf8.h"

namespace quorvane::ssh::detail {
namespace {

// The backslash keeps the remote shell from ending the command at the semicolon, so tmux receives
// it as its own command separator.
constexpr std::string_view preset_suffix =
    " \\; set -g mouse on \\; set -g escape-time 0 \\; set -ga terminal-overrides ',*:Tc'";

// Under bash a PROMPT_COMMAND, under zsh a precmd hook, print the prompt-start mark; the escapes
// are left to the remote printf, so no control byte is typed into the shell.
constexpr std::string_view prompt_mark_snippet =
    R"(if [ -n "$BASH_VERSION" ]; then PROMPT_COMMAND='printf "\033]133;A\007"'"${PROMPT_COMMAND:+;$PROMPT_COMMAND}"; )"
    R"(elif [ -n "$ZSH_VERSION" ]; then __qv133(){ printf "\033]133;A\007"; }; )"
    R"(autoload -Uz add-zsh-hook 2>/dev/null && add-zsh-hook precmd __qv133 2>/dev/null; fi)";

// Inside single quotes of a POSIX shell: every quote closes, is escaped, and reopens.
std::string single_quoted_body(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // For example, it's becomes it'\''s, which the shell joins back into one word.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out;
}

bool is_shell_name(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

std::string apply_quor_preset(std::string_view command, bool preset) {
    std::string t(util::trim_white_space(command));
    // The space is part of the test: "tmux new" gets the preset, "tmuxinator" does not.
    if (preset && (t == "tmux" || (t.size() > 4 && t.starts_with("tmux ")))) t += preset_suffix;
    return t;
}

std::string startup_script(const ConnectParams& params) {
    std::string script;
    for (const auto& var : params.env) {
        const auto key = util::trim_white_space(var.key);
        // The name goes into the script unquoted, so one such as "A-B" is skipped without an
        // error.
        if (!is_shell_name(key)) continue;
        script += "export ";
        script += key;
        script += "='" + single_quoted_body(var.value) + "'\n";
    }
    if (params.cwd) {
        const auto folder = util::trim_white_space(*params.cwd);
        if (!folder.empty()) script += "cd '" + single_quoted_body(folder) + "'\n";
    }
    if (params.shell_integration) {
        script += prompt_mark_snippet;
        script += '\n';
    }
    if (params.startup) {
        const auto command = apply_quor_preset(*params.startup, params.apply_quor_preset);
        if (command.starts_with("tmux")) {
            // `eval` parses the quoted text a second time, so the command runs as it was written;
            // without tmux an escape sequence is printed instead.
            script += "if command -v tmux >/dev/null 2>&1; then eval '" + single_quoted_body(command) +
                      "'; else printf '\\033]9999;quorvane;notmux\\007'; fi\n";
        } else if (!command.empty()) {
            script += command + "\n";
        }
    }
    return script;
}

}  // namespace quorvane::ssh::detail
