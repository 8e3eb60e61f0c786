#include "session/daemon_sessions.h"

#include <mutex>
#include <set>

namespace quorvane::session {
namespace {

struct DaemonSessionIds {
    std::mutex mutex;
    std::set<std::string, std::less<>> ids;
};

// Never destroyed: threads still running at exit may ask.
DaemonSessionIds& daemon_session_ids() {
    static auto* table = new DaemonSessionIds;
    return *table;
}

}  // namespace

void register_daemon_session(const std::string& id) {
    auto& table = daemon_session_ids();
    std::lock_guard lock(table.mutex);
    table.ids.insert(id);
}

bool is_daemon_session(std::string_view id) {
    auto& table = daemon_session_ids();
    std::lock_guard lock(table.mutex);
    return table.ids.contains(id);
}

}  // namespace quorvane::session
