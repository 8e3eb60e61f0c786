#pragma once
// How a bench tells a child that did its work from one that failed: a run whose child ended by a
// signal or with a failure measured nothing worth a ratio.
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <string>

namespace quorvane::bench {

// Waits for `pid` to end; what went wrong with it, or nothing when it exited with status 0.
inline std::optional<std::string> exit_failure(pid_t pid, const std::string& who) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return "cannot wait for " + who;
    }
    if (WIFSIGNALED(status)) return who + " was killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return who + " exited with status " + std::to_string(WEXITSTATUS(status));
    return std::nullopt;
}

}  // namespace quorvane::bench
