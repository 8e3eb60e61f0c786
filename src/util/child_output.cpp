#include "util/child_output.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/os_error.h"
#include "util/unique_fd.h"

extern char** environ;

namespace quorvane::util {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    UniqueFd read, write;
};

std::expected<Pipe, std::string> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error_text());
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

std::vector<std::string> child_environment(const ChildOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        if (std::ranges::find(options.unset_env, name) == options.unset_env.end()) env.emplace_back(entry);
    }
    env.insert(env.end(), options.extra_env.begin(), options.extra_env.end());
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Owns the child's pid: a child still running when this goes (past its time, or on an error of
// ours) is killed with its process group; either way it is reaped, so no zombie stays.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            (void)reap();
        }
    }
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_;
};

// While blocked on this thread, a child that ends before reading its input cannot end this
// process with SIGPIPE: the write fails with EPIPE, and the signal left pending is taken back.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_signal_);
        sigaddset(&pipe_signal_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_signal_, &old_);
    }
    ~PipeSignalHeld() {
        if (broken_) {
            const timespec no_wait{};
            ::sigtimedwait(&pipe_signal_, nullptr, &no_wait);
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    void broken() { broken_ = true; }

private:
    sigset_t pipe_signal_, old_;
    bool broken_ = false;
};

enum class Drained { done,
                     timed_out };

// Feeds the input and drains both outputs in one loop, so no pipe the child waits on can fill.
std::expected<Drained, std::string> exchange(UniqueFd in, std::string_view input, UniqueFd out, UniqueFd err,
                                             ChildOutput& result, std::optional<Clock::time_point> deadline) {
    PipeSignalHeld held;
    pollfd fds[3] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {in ? in.get() : -1, POLLOUT, 0}};
    if (in && input.empty()) {
        in.reset();
        fds[2].fd = -1;
    }
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[8192];
    while (open > 0) {
        int wait_ms = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return Drained::timed_out;
            wait_ms = static_cast<int>(left.count());
        }
        if (::poll(fds, 3, wait_ms) < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error_text());
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            // Ready for writing means room for at least PIPE_BUF bytes: this write cannot block.
            ssize_t n = ::write(fds[2].fd, input.data(), std::min<std::size_t>(input.size(), PIPE_BUF));
            if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
            if (n < 0 && errno == EPIPE) held.broken();
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || input.empty()) {
                in.reset();
                fds[2].fd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(last_os_error_text());
            if (n == 0) {
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    return Drained::done;
}

}  // namespace

std::expected<ChildOutput, std::string> run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
    std::optional<Pipe> in;
    if (options.input) {
        auto made = make_pipe();
        if (!made) return std::unexpected(made.error());
        in = std::move(*made);
    }
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in) {
        posix_spawn_file_actions_adddup2(&actions, in->read.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.detach == ChildOptions::Detach::session) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    auto args = argv;
    auto env = child_environment(options);
    auto c_args = c_strings(args);
    auto c_env = c_strings(env);
    pid_t pid = -1;
    const int started = ::posix_spawnp(&pid, c_args[0], &actions, &attributes, c_args.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) return std::unexpected(os_error_text(started));
    Child child(pid);

    // Only the child keeps its ends, so the reads see the end of file when it is done.
    UniqueFd in_write;
    if (in) {
        in->read.reset();
        in_write = std::move(in->write);
    }
    out->write.reset();
    err->write.reset();
    std::optional<Clock::time_point> deadline;
    if (options.time_limit) deadline = Clock::now() + *options.time_limit;
    ChildOutput result;
    auto drained = exchange(std::move(in_write), options.input.value_or(std::string_view()), std::move(out->read),
                            std::move(err->read), result, deadline);
    if (!drained) return std::unexpected(drained.error());
    if (*drained == Drained::timed_out) {
        result.timed_out = true;
        return result;  // the child's group is killed and reaped on the way out
    }
    result.exit_code = child.reap();
    return result;
}

bool start_detached(const std::filesystem::path& exe) {
    // Everything the children need is made before the fork: after it, in a threaded process, only
    // async-signal-safe calls may run.
    std::string program = exe.native();
    char* argv[] = {program.data(), nullptr};
    UniqueFd devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!devnull) return false;
    // The grandchild reports a failed exec here; a successful one closes it (close-on-exec).
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    UniqueFd report_read(report[0]), report_write(report[1]);
    const pid_t middle = ::fork();
    if (middle == 0) {
        if (::fork() != 0) ::_exit(0);  // the grandchild goes on without a parent of ours
        ::setsid();
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) ::sigaction(sig, &dfl, nullptr);
        ::dup2(devnull.get(), STDIN_FILENO);
        ::dup2(devnull.get(), STDOUT_FILENO);
        ::dup2(devnull.get(), STDERR_FILENO);
        // No descriptor of the application (its sockets, terminals) may reach the daemon.
        ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(argv[0], argv);
        const int error = errno;
        (void)!::write(report_write.get(), &error, sizeof error);
        ::_exit(127);
    }
    report_write.reset();
    devnull.reset();
    if (middle < 0) return false;
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = ::read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return forked && n == 0;
}

}  // namespace quorvane::util
