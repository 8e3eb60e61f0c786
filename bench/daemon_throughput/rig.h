#pragma once
// What both sides of the daemon bench share: the input file, the figures of one run, and the small
// process helpers each side uses to start, time and stop what it runs.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::bench::daemon_rig {

namespace fs = std::filesystem;

inline constexpr std::size_t file_bytes = 50u * 1024 * 1024;
inline constexpr int panes = 5;
// A hang guard for one run, not a speed check: a healthy run takes a few seconds.
inline constexpr auto run_limit = std::chrono::seconds(60);

struct RunFigures {
    double seconds = 0;      // until every pane's end mark had arrived
    double cpu_seconds = 0;  // user + system time of the serving processes over that span
};

// Thrown by `fail`, so that the objects owning what a run started stop it on the way out to main.
struct BenchFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what);

// User + system CPU of one process (all its threads) so far, from /proc/PID/stat.
double cpu_seconds(pid_t pid);

// Starts `argv` with the current environment; standard error goes to `log` when it is given.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& log = {});

// Waits for the exit of `pid`; a failure or a signal ends the bench, which then measured nothing.
void require_clean_exit(pid_t pid, const std::string& who);

// Runs `argv` to its end and fails the bench when it fails.
void run_to_end(const std::vector<std::string>& argv, const std::string& who);

// Makes HOME, the XDG folders and the program's runtime folder fresh folders under `root`.
void use_fresh_home(const fs::path& root);

}  // namespace quorvane::bench::daemon_rig
