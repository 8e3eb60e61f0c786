// The start-up script a new shell is given, byte for byte.
#include <gtest/gtest.h>

#include "ssh/detail/startup_script.h"

namespace quorvane::ssh::detail {
namespace {

const std::string mark =
    R"(if [ -n "$BASH_VERSION" ]; then PROMPT_COMMAND='printf "\033]133;A\007"'"${PROMPT_COMMAND:+;$PROMPT_COMMAND}"; elif [ -n "$ZSH_VERSION" ]; then __qv133(){ printf "\033]133;A\007"; }; autoload -Uz add-zsh-hook 2>/dev/null && add-zsh-hook precmd __qv133 2>/dev/null; fi)"
    "\n";
const std::string suffix = R"( \; set -g mouse on \; set -g escape-time 0 \; set -ga terminal-overrides ',*:Tc')";

std::string tmux_wrapped(const std::string& escaped) {
    return "if command -v tmux >/dev/null 2>&1; then eval '" + escaped +
           R"('; else printf '\033]9999;quorvane;notmux\007'; fi)" + "\n";
}

TEST(StartupScript, PiecesInOrderWithTheirQuoting) {
    struct Case {
        const char* name;
        std::vector<config::EnvVar> env;
        std::optional<std::string> cwd;
        bool integration;
        std::optional<std::string> startup;
        bool preset;
        std::string script;
    };
    const Case cases[] = {
        {"nothing", {}, {}, false, {}, false, ""},
        {"trimmed key, quoted value", {{" A ", "it's"}}, {}, false, {}, false, "export A='it'\\''s'\n"},
        {"unusable keys skipped, digits allowed",
         {{"a-b", "1"}, {"\xc3\xa9t\xc3\xa9", "2"}, {"  ", "3"}, {"", "4"}, {"9X_y", "5"}, {"K", "6"}, {"K", "7"}},
         {},
         false,
         {},
         false,
         "export 9X_y='5'\nexport K='6'\nexport K='7'\n"},
        {"value kept untrimmed", {{"V", " a b "}}, {}, false, {}, false, "export V=' a b '\n"},
        {"folder trimmed and quoted, no expansion", {}, "  ~/it's $HOME ", false, {}, false, "cd '~/it'\\''s $HOME'\n"},
        {"blank folder", {}, "   ", false, {}, false, ""},
        {"prompt mark", {}, {}, true, {}, false, mark},
        {"blank command", {}, {}, false, "   ", true, ""},
        {"plain command unescaped", {}, {}, false, " htop ", false, "htop\n"},
        {"plain command keeps its quotes", {}, {}, false, "echo 'x'", false, "echo 'x'\n"},
        {"tmux with the preset", {}, {}, false, " tmux ", true, tmux_wrapped(R"(tmux \; set -g mouse on \; set -g escape-time 0 \; set -ga terminal-overrides '\'',*:Tc'\'')")},
        {"tmux without the preset", {}, {}, false, "tmux", false, tmux_wrapped("tmux")},
        {"longer tmux word is wrapped, no preset", {}, {}, false, "tmuxinator start", true, tmux_wrapped("tmuxinator start")},
        {"tmux and a tab gets no preset", {}, {}, false, "tmux\tattach", true, tmux_wrapped("tmux\tattach")},
        {"every piece", {{"A", "1"}}, "/srv", true, "htop", false, "export A='1'\ncd '/srv'\n" + mark + "htop\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectParams p;
        p.env = c.env;
        p.cwd = c.cwd;
        p.shell_integration = c.integration;
        p.startup = c.startup;
        p.apply_quor_preset = c.preset;
        EXPECT_EQ(startup_script(p), c.script);
    }
    EXPECT_EQ(mark.size(), 268u);
}

TEST(StartupScript, QuorPreset) {
    struct Case {
        const char* command;
        bool preset;
        std::string result;
    };
    const Case cases[] = {
        {"tmux", true, "tmux" + suffix},
        {"  tmux  ", true, "tmux" + suffix},
        {"tmux new -s work", true, "tmux new -s work" + suffix},
        {"tmux", false, "tmux"},
        {"tmux ", true, "tmux" + suffix},  // trimmed to "tmux" first
        {"tmuxinator", true, "tmuxinator"},
        {"tmux\tattach", true, "tmux\tattach"},
        {"htop", true, "htop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(apply_quor_preset(c.command, c.preset), c.result);
    }
    EXPECT_EQ(suffix.size(), 81u);
}

}  // namespace
}  // namespace quorvane::ssh::detail
