#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "local/pty.h"
#include "util/os_error.h"

namespace quorvane::local {
namespace {

// The kernel's own layout of a signal action (SIG_DFL is all zeroes).
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};


// What execvp falls back to when the environment has no PATH.
constexpr const char* default_path = "/usr/local/bin:/usr/bin:/bin";

std::optional<std::string> env_value(const std::vector<std::string>& env, std::string_view name) {
    std::optional<std::string> value;
    for (const auto& entry : env) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
            value = entry.substr(name.size() + 1);  // the last one wins, as getenv would see it
        }
    }
    return value;
}

// A descriptor the child can keep while it moves the terminal onto 0, 1 and 2.
std::expected<UniqueFd, int> above_stdio(UniqueFd fd) {
    if (fd.get() > 2) return fd;
    UniqueFd moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
    if (!moved) return std::unexpected(errno);
    return moved;
}

void close_from(int first, int last) {
    if (first > last) return;
    if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
    for (int fd = first; fd <= last && fd < 65536; ++fd) ::close(fd);
}

// Tells the parent why the child could not become the program, then ends the child.
[[noreturn]] void report_failure(int report, int error) {
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Runs in the forked child of a possibly multi-threaded parent: only async-signal-safe calls,
// everything else was prepared before the fork.
[[noreturn]] void run_child(int slave, int report, const char* path, char* const argv[], char* const envp[],
                            const char* cwd, const char* home) {
    auto fail = [report](int error) { report_failure(report, error); };
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        if (::sigaction(sig, &dfl, nullptr) == 0) continue;
        // glibc refuses its own two reserved real-time signals; an "ignored" one inherited from our
        // parent would still reach the shell, so reset it through the kernel directly.
        KernelSigaction kernel_dfl{};
        ::syscall(SYS_rt_sigaction, sig, &kernel_dfl, nullptr, sizeof kernel_dfl.mask);
    }

    if (::setsid() < 0) fail(errno);
    if (::ioctl(slave, TIOCSCTTY, 0) < 0) fail(errno);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::dup2(slave, fd) < 0) fail(errno);
    }
    close_from(3, report - 1);
    close_from(report + 1, INT_MAX);

    bool entered = cwd && ::chdir(cwd) == 0;
    if (!entered && cwd && home) (void)::chdir(home);

    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    report_failure(report, errno);
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::expected<std::string, int> resolve_program(const std::string& program, const std::string& path) {
    if (program.empty()) return std::unexpected(ENOENT);
    if (program.find('/') != std::string::npos) return program;
    int error = ENOENT;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            error = EACCES;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::unexpected(error);
}

std::expected<Child, std::string> spawn(UniqueFd slave, const Command& command) {
    auto failed = [&command](int error) {
        return std::unexpected("spawn '" + command.program + "' failed: " + util::os_error_text(error));
    };
    auto path = resolve_program(command.program, env_value(command.env, "PATH").value_or(default_path));
    if (!path) return failed(path.error());

    std::vector<std::string> argv_texts{command.program};
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<std::string> env_texts = command.env;
    auto argv = c_strings(argv_texts);
    auto envp = c_strings(env_texts);
    std::optional<std::string> home = env_value(command.env, "HOME");
    const char* cwd = command.cwd ? command.cwd->c_str() : nullptr;

    auto terminal = above_stdio(std::move(slave));
    if (!terminal) return failed(terminal.error());
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return failed(errno);
    UniqueFd report_read(pipe_fds[0]);
    auto report_write = above_stdio(UniqueFd(pipe_fds[1]));
    if (!report_write) return failed(report_write.error());

    // Blocked across the fork so no handler of ours runs in the child before it resets them.
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_t pid = ::fork();
    if (pid == 0) {
        run_child(terminal->get(), report_write->get(), path->c_str(), argv.data(), envp.data(), cwd,
                  home ? home->c_str() : nullptr);
    }
    int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) return failed(fork_error);

    report_write->reset();
    Child child(pid);
    int child_error = 0;
    ssize_t n;
    do {
        n = ::read(report_read.get(), &child_error, sizeof child_error);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof child_error)) {
        child.wait();
        return failed(child_error);
    }
    return child;
}

Child::~Child() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    wait();
}

void Child::signal(int signal) const noexcept {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

std::optional<int> Child::wait() noexcept {
    if (pid_ <= 0 || reaped_) return std::nullopt;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    reaped_ = true;  // the pid may now belong to someone else: never signal or wait for it again
    if (r < 0) return std::nullopt;
    return status;
}

}  // namespace quorvane::local
