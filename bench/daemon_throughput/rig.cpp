/*
 * Starts the bench's child processes, waits for them, reads their CPU time and points the
 * environment at fresh folders. A failed start, wait or CPU reading throws through `fail`, so the
 * run unwinds instead of giving a figure. Children inherit this process's environment, so
 * `use_fresh_home` has to run before any spawn that should see its folders.
 */
#include "daemon_throughput/rig.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "child/exit_failure.h"

extern char** environ;

namespace quorvane::bench::daemon_rig {

void fail(const std::string& what) { throw BenchFailure(what); }

// The figure counts from the start of the process, so the cost of a span is the difference between
// two readings. Both must be taken before the process is reaped, while its /proc entry exists.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses; the fields after its last ')' are plain.
    const auto close = text.rfind(')');
    if (close == std::string::npos) fail("no /proc entry for process " + std::to_string(pid));
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // From the state (field 3) on: utime and stime are fields 14 and 15.
    for (int i = 3; i < 14; ++i) fields >> field;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    // The fields are in clock ticks: at 100 ticks a second, 250 user and 50 system ticks give 3.0
    // seconds.
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& log) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The array must end in a null pointer. Its other entries point into `argv`, which outlives
    // the call.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!log.empty()) posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    // A bare name such as `tmux` is looked up in PATH. The error is the return value, not errno.
    const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) fail("cannot start " + argv[0]);
    return pid;
}

void require_clean_exit(pid_t pid, const std::string& who) {
    if (auto failure = quorvane::bench::exit_failure(pid, who)) fail(*failure);
}

void run_to_end(const std::vector<std::string>& argv, const std::string& who) {
    require_clean_exit(spawn(argv), who);
}

void use_fresh_home(const fs::path& root) {
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"QUORVANE_RUNTIME_DIR", "runtime/quorvane"},
        {"TMUX_TMPDIR", "tmux"},
    };
    for (const auto& [name, sub] : folders) {
        const fs::path path = root / sub;
        fs::create_directories(path);
        // Sets the mode to exactly 0700, whatever the umask left.
        fs::permissions(path, fs::perms::owner_all);
        ::setenv(name, path.c_str(), 1);
    }
    // Whatever terminal or multiplexer started the bench is not the one its children run in.
    ::unsetenv("TMUX");
}

}  // namespace quorvane::bench::daemon_rig
