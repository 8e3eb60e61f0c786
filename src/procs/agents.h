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

// Each parent's children, in table order; the entries point into the table.
using ChildrenMap = std::map<pid_t, std::vector<const ProcessInfo*>>;
ChildrenMap children_map(const std::vector<ProcessInfo>& table);

// The first agent found below `root` (never `root` itself), down to five levels: every child of
// a process is tested before any of them is searched further.
std::optional<std::string> find_pane_agent(const ChildrenMap& children, pid_t root);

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
