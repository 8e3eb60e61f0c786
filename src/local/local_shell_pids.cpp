/*
 * Keeps one table of shell pids by session id for the whole process. Each access goes through the
 * same mutex, and lookups return a copy of the pid, so no reference into the map outlives the
 * lock.
 */
#include <map>
#include <mutex>

#include "local/detail/local_session.h"

namespace quorvane::local {
namespace {

struct ShellPids {
    std::mutex mutex;
    // The transparent std::less<> lets find take a string_view without building a string.
    std::map<std::string, std::uint32_t, std::less<>> pids;
};

ShellPids& shell_pids() {
    static ShellPids table;
    return table;
}

}  // namespace

std::optional<std::uint32_t> local_shell_pid(std::string_view session_id) {
    auto& t = shell_pids();
    std::lock_guard lock(t.mutex);
    auto it = t.pids.find(session_id);
    if (it == t.pids.end()) return std::nullopt;
    return it->second;
}

namespace detail {

void remember_shell_pid(const std::string& session_id, std::uint32_t pid) {
    auto& t = shell_pids();
    std::lock_guard lock(t.mutex);
    t.pids[session_id] = pid;
}

void forget_shell_pid(const std::string& session_id) {
    auto& t = shell_pids();
    std::lock_guard lock(t.mutex);
    t.pids.erase(session_id);
}

}  // namespace detail
}  // namespace quorvane::local
