/*
 * Turns an open request into a running shell on a new pseudo-terminal. shell_command merges the
 * daemon's environment with the request's settings and picks the program and folder; launch_shell
 * opens the terminal, spawns that command on the slave side and hands back the master with the
 * child. A failure at either step comes back as the error text.
 */
#include "daemon/shell_launch.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "util/utf8.h"

extern char** environ;

namespace quorvane::daemon {
namespace {

bool is_dir(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Unset and empty values both fall through, from $SHELL to the password database to /bin/sh.
std::string login_shell() {
    if (const char* s = std::getenv("SHELL"); s && *s) return s;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell) return pw->pw_shell;
    return "/bin/sh";
}

// Rows come first in the result though columns come first in the arguments. Only the low 16 bits
// stay, so 65616 columns become 80.
pty::WindowSize window_size(std::uint32_t cols, std::uint32_t rows) {
    return {static_cast<std::uint16_t>(rows & 0xffff), static_cast<std::uint16_t>(cols & 0xffff)};
}

}  // namespace

pty::Command shell_command(const proto::request::Open& open, const std::string& session_id) {
    std::map<std::string, std::string> vars;
    std::vector<std::string> order;
    // A later setting replaces an earlier one of the same name, keeping the first one's place.
    auto set = [&](const std::string& key, const std::string& value) {
        if (!vars.contains(key)) order.push_back(key);
        vars[key] = value;
    };
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        set(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    set("TERM", "xterm-256color");
    set("QUORVANE_SESSION", session_id);
    // Set before the request's own variables, so a PATH in open.env replaces this one, prefix
    // included.
    if (open.path_prepend && is_dir(*open.path_prepend)) {
        const char* path = std::getenv("PATH");
        set("PATH", *open.path_prepend + ":" + (path ? path : ""));
    }
    for (const auto& [key, value] : open.env) {
        const std::string name(util::trim_white_space(key));
        // "=" in a name would smuggle a second variable into the entry.
        if (name.empty() || name.find('=') != std::string::npos) continue;
        set(name, value);
    }

    pty::Command command;
    // login_shell reads the daemon's environment, so a SHELL in open.env reaches the child as a
    // variable but does not choose the program.
    command.program = open.shell ? *open.shell : login_shell();
    for (const auto& key : order) command.env.push_back(key + "=" + vars[key]);
    // No folder, an empty one or a missing one: the library falls back to HOME.
    if (open.cwd && !open.cwd->empty()) command.cwd = *open.cwd;
    else if (auto home = vars.find("HOME"); home != vars.end()) command.cwd = home->second;
    return command;
}

std::expected<LaunchedShell, std::string> launch_shell(const proto::request::Open& open, const std::string& session_id) {
    auto terminal = pty::open_pty(window_size(open.cols, open.rows));
    if (!terminal) return std::unexpected(terminal.error());
    // The slave is moved into spawn; the master stays in terminal until the child exists.
    auto child = pty::spawn(std::move(terminal->slave), shell_command(open, session_id));
    if (!child) return std::unexpected(child.error());
    return LaunchedShell{std::move(terminal->master), std::move(*child)};
}

void resize_shell(int master, std::uint32_t cols, std::uint32_t rows) {
    (void)pty::resize(master, window_size(cols, rows));
}

}  // namespace quorvane::daemon
