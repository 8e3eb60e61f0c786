#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "insight/worktree.h"
#include "util/os_error.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

extern char** environ;

namespace quorvane::insight {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// git in a very large repository is slow, but a probe that hangs (a stuck network file system, a
// credential prompt) must not hold the dialog open for ever.
constexpr auto probe_time_limit = 30s;
constexpr std::string_view failure_prefix = "cannot run git: ";

struct Pipe {
    util::UniqueFd read, write;
};

std::expected<Pipe, std::string> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(util::last_os_error_text());
    return Pipe{util::UniqueFd(fds[0]), util::UniqueFd(fds[1])};
}

// The shell and what it starts form one process group, so a probe past its time is ended whole.
class ProbeShell {
public:
    explicit ProbeShell(pid_t pid) : pid_(pid) {}
    ProbeShell(const ProbeShell&) = delete;
    ProbeShell& operator=(const ProbeShell&) = delete;
    ~ProbeShell() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            reap();
        }
    }
    void reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_;
};

std::expected<pid_t, std::string> spawn_shell(const std::string& script, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string sh = "sh", dash_c = "-c", body = script;
    char* argv[] = {sh.data(), dash_c.data(), body.data(), nullptr};
    pid_t pid = -1;
    int started = ::posix_spawnp(&pid, "sh", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) return std::unexpected(util::os_error_text(started));
    return pid;
}

// Both outputs are drained together, so a shell filling the error pipe never stalls the output;
// only the standard output is kept.
std::expected<std::string, std::string> read_output(util::UniqueFd out, util::UniqueFd err, Clock::time_point deadline) {
    pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    std::string kept;
    char buffer[8192];
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) return std::unexpected(std::string("timed out (30s)"));
        int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return std::unexpected(util::last_os_error_text());
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(util::last_os_error_text());
            if (n == 0) {
                fds[i].fd = -1;
                --open;
            } else if (i == 0) {
                kept.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    return kept;
}

}  // namespace

std::expected<WorktreeInfo, std::string> probe_worktree_local(std::string_view path) {
    auto fail = [](const std::string& cause) { return std::unexpected(std::string(failure_prefix) + cause); };
    auto out = make_pipe();
    if (!out) return fail(out.error());
    auto err = make_pipe();
    if (!err) return fail(err.error());
    auto pid = spawn_shell(build_worktree_probe_script(path), out->write.get(), err->write.get());
    if (!pid) return fail(pid.error());
    ProbeShell shell(*pid);
    // Only the shell keeps the write ends, so the reads see the end of file when it is done.
    out->write.reset();
    err->write.reset();
    auto output = read_output(std::move(out->read), std::move(err->read), Clock::now() + probe_time_limit);
    if (!output) return fail(output.error());
    shell.reap();
    return worktree_parse(util::utf8_lossy(*output));
}

}  // namespace quorvane::insight
