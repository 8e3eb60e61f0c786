#pragma once
// The processes of one program under measure, found by a tag in their environment: the window,
// its web processes and a daemon it started all inherit it, while other programs on a shared
// machine do not.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rounds/rounds.h"

namespace quorvane::bench {

struct GroupUsage {
    double cpu_seconds = 0;  // user and system time of the processes alive now, since their start
    std::size_t rss_bytes = 0;
    // The same pages counted once across the processes (the web processes share most of theirs).
    std::size_t pss_bytes = 0;
    std::vector<std::string> names;                  // of the processes counted
    std::map<std::string, std::size_t> rss_by_name;  // the resident sizes by process name
    std::map<std::string, std::size_t> pss_by_name;  // the proportional sizes by process name
    std::map<std::string, double> cpu_by_name;       // the CPU seconds by process name
};

// "NAME=value" for the environment of the program to measure; unique per call.
std::string new_group_tag();

// Every process whose environment holds `tag`, less those named in `skip` (the shell and the
// commands it runs are the workload, not the terminal).
GroupUsage group_usage(const std::string& tag, const std::set<std::string>& skip);

// "PSS 180.2 MiB (RSS 290.1): WebKitWebProces 120.3 (RSS 190.1), ...": where the memory of a
// measure sits.
std::string by_process(const GroupUsage& usage);

// The processes named `name` that have `tag` or a parent with it (a shell may be given an
// environment of its own).
std::vector<pid_t> named_processes(const std::string& tag, const std::string& name);
std::size_t count_named(const std::string& tag, const std::string& name);
// True once at least `n` such processes run; false when `guard` passed first.
bool wait_for_named(const std::string& tag, const std::string& name, std::size_t n, std::chrono::milliseconds guard);

// Ends every process with `tag` that is still there (a daemon the program left behind, say): a
// polite signal first, then a kill.
void end_group(const std::string& tag);

// Ends the group when it goes, however the measure ended.
class GroupEnd {
public:
    explicit GroupEnd(std::string tag) : tag_(std::move(tag)) {}
    ~GroupEnd() { end_group(tag_); }
    GroupEnd(const GroupEnd&) = delete;
    GroupEnd& operator=(const GroupEnd&) = delete;

private:
    std::string tag_;
};

}  // namespace quorvane::bench
