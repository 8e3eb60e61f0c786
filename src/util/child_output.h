#pragma once
// The one way this program runs a helper program and takes what it prints (ssh-keygen, the
// worktree probe's shell): posix_spawn without a shell of ours and without a terminal, every
// descriptor of ours left behind (they are all close-on-exec), the signal mask emptied and SIGPIPE
// at its default, both outputs drained together so neither pipe can stall the child, and the child
// reaped before the call returns. Blocking: run it on the blocking pool.
//
// A program that must outlive this process and never be our child (the daemon) is started with
// `start_detached` instead. A shell in a pseudo-terminal is started by local/pty_spawn.cpp: it
// takes the terminal as its controlling one (TIOCSCTTY after setsid), its working folder and a
// prepared environment in the forked child, which posix_spawn cannot do.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::util {

struct ChildOutput {
    int exit_code = -1;      // -1 when a signal ended it
    bool timed_out = false;  // past the time limit: its process group was killed, and the outputs are cut
    std::string out;
    std::string err;
};

struct ChildOptions {
    // Fed to its standard input, which then ends; without it, the input is /dev/null.
    std::optional<std::string_view> input;
    std::vector<std::string_view> unset_env;  // names taken out of this process's environment
    std::vector<std::string> extra_env;       // "NAME=value" added after
    // A session of its own (no controlling terminal, a process group of its own too), or only a
    // process group of its own.
    enum class Detach { session,
                        group } detach = Detach::session;
    // Past this, the child's whole process group is killed.
    std::optional<std::chrono::milliseconds> time_limit;
};

// `argv[0]` is looked up on PATH. The error is the system's text for a program that could not be
// started, or for a failing pipe or poll.
std::expected<ChildOutput, std::string> run_child(const std::vector<std::string>& argv, const ChildOptions& options);

// Starts `exe` with no arguments, detached from this process (a double fork: it is not our child
// and is never waited for), in a session of its own, with standard input, output and error on
// /dev/null and no descriptor of ours. True when the program was executed.
bool start_detached(const std::filesystem::path& exe);

}  // namespace quorvane::util
