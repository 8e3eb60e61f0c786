#include "daemon/shell_launch.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "util/os_error.h"
#include "util/utf8.h"

extern char** environ;

namespace quorvane::daemon {
namespace {

bool is_dir(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string login_shell() {
    if (const char* s = std::getenv("SHELL"); s && *s) return s;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell) return pw->pw_shell;
    return "/bin/sh";
}

std::string home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// The inherited environment, then TERM, the session id, PATH and the pane's own variables; a later
// entry replaces an earlier one of the same name.
std::vector<std::string> shell_environment(const proto::request::Open& open, const std::string& session_id) {
    std::map<std::string, std::string> vars;
    std::vector<std::string> order;
    auto set = [&](const std::string& key, const std::string& value) {
        if (!vars.contains(key)) order.push_back(key);
        vars[key] = value;
    };
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        set(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    set("TERM", "xterm-256color");
    set("QUORVANE_SESSION", session_id);
    if (open.path_prepend && is_dir(*open.path_prepend)) {
        const char* path = std::getenv("PATH");
        set("PATH", *open.path_prepend + ":" + (path ? path : ""));
    }
    for (const auto& [key, value] : open.env) {
        const std::string trimmed(util::trim_white_space(key));
        if (trimmed.empty() || trimmed.find('=') != std::string::npos) continue;
        set(trimmed, value);
    }
    std::vector<std::string> env;
    env.reserve(order.size());
    for (const auto& key : order) env.push_back(key + "=" + vars[key]);
    return env;
}

[[noreturn]] void child_exec(int slave, const std::string& program, const std::string& folder,
                             std::vector<std::string>& env, int report) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    // The shell must inherit nothing of the daemon: its socket, other sessions' terminals.
    if (report > 3) ::close_range(3, static_cast<unsigned>(report) - 1, 0);
    ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    if (!folder.empty()) (void)::chdir(folder.c_str());
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    ::execvpe(program.c_str(), argv, envp.data());
    const int err = errno;
    (void)::write(report, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

std::expected<LaunchedShell, std::string> launch_shell(const proto::request::Open& open, const std::string& session_id) {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
        return std::unexpected("openpty failed: " + util::last_os_error_text());
    }
    char slave_name[128];
    if (::ptsname_r(master.get(), slave_name, sizeof slave_name) != 0) {
        return std::unexpected("openpty failed: " + util::last_os_error_text());
    }
    UniqueFd slave(::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) return std::unexpected("openpty failed: " + util::last_os_error_text());
    resize_shell(master.get(), open.cols, open.rows);

    const std::string program = open.shell ? *open.shell : login_shell();
    std::string folder = open.cwd && is_dir(*open.cwd) ? *open.cwd : home_dir();
    if (!is_dir(folder)) folder.clear();
    auto env = shell_environment(open, session_id);

    int report_pipe[2];
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
        return std::unexpected("spawn '" + program + "' failed: " + util::last_os_error_text());
    }
    UniqueFd report_read(report_pipe[0]), report_write(report_pipe[1]);
    const pid_t pid = ::fork();
    if (pid < 0) return std::unexpected("spawn '" + program + "' failed: " + util::last_os_error_text());
    if (pid == 0) child_exec(slave.get(), program, folder, env, report_write.get());
    report_write = UniqueFd();
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(report_read.get(), &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    if (n == sizeof child_errno) {
        // The exec failed; the child has exited and the reaper collects it.
        return std::unexpected("spawn '" + program + "' failed: " + util::os_error_text(child_errno));
    }

    if (open.startup && !open.startup->empty()) {
        const std::string line = *open.startup + "\r\n";
        (void)::write(master.get(), line.data(), line.size());
    }
    ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    return LaunchedShell{std::move(master), pid};
}

void resize_shell(int master, std::uint32_t cols, std::uint32_t rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols & 0xffff);
    ws.ws_row = static_cast<unsigned short>(rows & 0xffff);
    (void)::ioctl(master, TIOCSWINSZ, &ws);
}

void kill_shell_tree(pid_t root) {
    // Parent links and sessions from /proc: the shell's descendants and anything left in its session.
    std::map<pid_t, pid_t> parent;
    std::set<pid_t> doomed{root};
    DIR* dir = ::opendir("/proc");
    if (dir) {
        while (dirent* e = ::readdir(dir)) {
            const pid_t pid = static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10));
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            pid_t ppid, pgrp, sid;
            if (!(rest >> state >> ppid >> pgrp >> sid)) continue;
            parent[pid] = ppid;
            if (sid == root) doomed.insert(pid);
        }
        ::closedir(dir);
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parent) {
            if (doomed.contains(ppid) && doomed.insert(pid).second) grew = true;
        }
    }
    for (pid_t pid : doomed) ::kill(pid, SIGKILL);
}

}  // namespace quorvane::daemon
