#pragma once
// Which agent program (claude, codex or gemini) runs below a shell, from a process table that is
// read from /proc at most once every 1.5 seconds.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "procs/procs.h"

namespace quorvane::procs {

// The part after the last "/" or "\", cut before its first ".", ASCII letters lower-cased:
// "Claude.EXE" gives "claude".
std::string agent_name_key(std::string_view name);

// The agent a process runs, from its image's name and its command line (the arguments, each ended
// by a NUL). An interpreter's program is the script it runs: for node, nodejs, bun, deno, python and
// python3 the first argument that is no option of the interpreter (nor bun's or deno's "run") names
// it, by its file name ("…/bin/gemini", "gemini.js") or by the agent's npm package that holds it
// ("…/@anthropic-ai/claude-code/cli.js", "npm:@google/gemini-cli@0.7.0").
std::optional<std::string> process_agent(std::string_view image, std::string_view command_line);

// True when the name is one of the interpreters whose script `process_agent` looks at.
bool is_interpreter(std::string_view image);

// The command line of a process, as `process_agent` takes it; asked only of interpreters.
using CommandLineOf = std::function<std::string(pid_t)>;

// The first 4 KiB of the live command line, which holds any script an agent is started with.
std::string live_command_line(pid_t pid);

// Each parent's children, in table order; the entries point into the table.
using ChildrenMap = std::map<pid_t, std::vector<const ProcessInfo*>>;
ChildrenMap children_map(const std::vector<ProcessInfo>& table);

// The first agent found below `root` (never `root` itself), down to five levels: every child of
// a process is tested before any of them is searched further.
std::optional<std::string> find_pane_agent(const ChildrenMap& children, pid_t root, const CommandLineOf& command_line);

// A process table kept between reads; one read at a time.
class ProcessCache {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds refresh_interval{1500};

    // The first `with_table` always reads: the last read counts as long past.
    ProcessCache(std::function<std::vector<ProcessInfo>()> read, Clock::time_point created);

    // Runs `body` on the table, read afresh first when 1.5 s or more have passed since the last read.
    template <class F>
    decltype(auto) with_table(Clock::time_point now, F&& body) {
        std::lock_guard lock(mutex_);
        if (now - last_read_ >= refresh_interval) {
            table_ = read_();
            last_read_ = now;
        }
        return std::forward<F>(body)(std::as_const(table_));
    }

private:
    std::mutex mutex_;
    std::function<std::vector<ProcessInfo>()> read_;
    std::vector<ProcessInfo> table_;
    Clock::time_point last_read_;
};

// The process-wide cache over /proc, zombies left out; made on first use.
ProcessCache& process_cache();

}  // namespace quorvane::procs
