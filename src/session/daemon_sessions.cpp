/*
 * Holds daemon session ids in one table, built on first use and shared by the three functions,
 * each of which takes its mutex for the whole access.
 */
#include "session/daemon_sessions.h"

#include <mutex>
#include <set>

namespace quorvane::session {
namespace {

struct DaemonSessionIds {
    std::mutex mutex;
    // The transparent std::less<> lets contains() search with a string_view without building a
    // std::string.
    std::set<std::string, std::less<>> ids;
};

// Never destroyed: threads still running at exit may ask.
DaemonSessionIds& id_table() {
    static auto* table = new DaemonSessionIds;
    return *table;
}

}  // namespace

void register_daemon_session(const std::string& id) {
    auto& table = id_table();
    std::lock_guard lock(table.mutex);
    table.ids.insert(id);
}

bool is_daemon_session(std::string_view id) {
    auto& table = id_table();
    std::lock_guard lock(table.mutex);
    return table.ids.contains(id);
}

std::vector<std::string> daemon_session_ids() {
    auto& table = id_table();
    std::lock_guard lock(table.mutex);
    return {table.ids.begin(), table.ids.end()};
}

}  // namespace quorvane::session
