#pragma once
// The process table from /proc, and ending a process with everything it started.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::procs {

// One process as /proc/<pid>/stat describes it.
struct ProcessInfo {
    pid_t pid = 0;
    std::string name;  // the kernel's command name (at most 15 bytes, any bytes but NUL)
    char state = '?';  // 'R', 'S', 'Z', …
    pid_t ppid = 0;
    pid_t pgrp = 0;
    pid_t session = 0;
    std::uint64_t start_ticks = 0;  // start time after boot in clock ticks; tells reused pids apart
};

// Parses the text of one /proc/<pid>/stat. The name may hold spaces and parentheses, so the
// fields are read after the last ")". None when the text is not of that form.
std::optional<ProcessInfo> parse_stat(std::string_view text);

// Every process visible now; ones that end while the table is read are left out.
std::vector<ProcessInfo> read_process_table();

// The processes below `root` (root excluded), each read from /proc/<pid>/stat, found through the
// children lists the kernel keeps per thread (/proc/<pid>/task/<tid>/children): the cost follows
// the size of that tree, not of the machine's table. None when the kernel keeps no such lists or
// `root` has ended. Zombies are left out.
std::optional<std::vector<ProcessInfo>> read_process_subtree(pid_t root);

// The first `max_bytes` of /proc/<pid>/cmdline: the arguments, each ended by a NUL. An argument
// that the limit cuts is left out. Empty when the process has ended or is not ours to read.
std::string read_command_line(pid_t pid, std::size_t max_bytes);

// The processes of `table` below `root` (children, their children, …), root excluded.
std::vector<pid_t> descendants(const std::vector<ProcessInfo>& table, pid_t root);

// Ends `root`, every process below it and, when `root` leads a session other than ours, every
// process of that session, also those that were re-parented away from it. Each round reads the
// table and stops what it has not seen yet, so nothing can fork past the kill; the rounds end when
// one finds nothing new, then everything stopped is killed. It reaps nothing: `root`'s owner
// waits for it, and the others go to their new parents.
void kill_process_tree(pid_t root);

}  // namespace quorvane::procs
