#include "daemon/detail/start_daemon.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quorvane::daemon::detail {

bool start_detached(const std::filesystem::path& exe) {
    // Everything the children need is made before the fork: after it, in a threaded process, only
    // async-signal-safe calls may run.
    std::string program = exe.native();
    char* argv[] = {program.data(), nullptr};
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull < 0) return false;
    // The grandchild reports a failed exec here; a successful one closes it (close-on-exec).
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(devnull);
        return false;
    }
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
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        // No descriptor of the application (its sockets, terminals) may reach the daemon.
        ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(argv[0], argv);
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    ::close(devnull);
    if (middle < 0) {
        ::close(report[0]);
        return false;
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return forked && n == 0;
}

}  // namespace quorvane::daemon::detail
