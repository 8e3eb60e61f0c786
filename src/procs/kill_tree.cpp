#include <signal.h>
#include <unistd.h>

#include <set>

#include "procs/procs.h"

namespace quorvane::procs {
namespace {

// Enough for any tree that stops forking once stopped; only a table that keeps changing for
// other reasons runs this long, and then what was found is still killed.
constexpr int max_rounds = 64;

// Every process that belongs to `root`'s tree now: itself, what is below it or below a process
// already stopped (a child forked just before its parent was stopped), and its session's members.
std::set<pid_t> tree_members(const std::vector<ProcessInfo>& table, pid_t root, const std::set<pid_t>& stopped) {
    std::set<pid_t> members;
    pid_t own_session = ::getsid(0);
    bool own_root = root == own_session || root == ::getpid();
    for (const auto& p : table) {
        if (p.state == 'Z' || p.state == 'X') continue;  // already dead; nothing to signal
        if (p.pid == root || (!own_root && p.session == root)) members.insert(p.pid);
    }
    std::vector<pid_t> roots(stopped.begin(), stopped.end());
    roots.push_back(root);
    for (pid_t r : roots) {
        for (pid_t d : descendants(table, r)) members.insert(d);
    }
    for (const auto& p : table) {
        if (p.state == 'Z' || p.state == 'X') members.erase(p.pid);
    }
    members.erase(::getpid());
    members.erase(1);
    return members;
}

}  // namespace

void kill_process_tree(pid_t root) {
    if (root <= 1) return;
    std::set<pid_t> stopped;
    for (int round = 0; round < max_rounds; ++round) {
        bool fresh = false;
        for (pid_t pid : tree_members(read_process_table(), root, stopped)) {
            if (!stopped.insert(pid).second) continue;
            ::kill(pid, SIGSTOP);
            fresh = true;
        }
        if (!fresh) break;
    }
    for (pid_t pid : stopped) ::kill(pid, SIGKILL);
}

}  // namespace quorvane::procs
