#include "ssh/live_connections.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvane::ssh {
namespace {

struct Entry {
    std::string server_id;
    std::weak_ptr<Connection> connection;
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;                          // registration order: the oldest session wins a lookup
    std::map<std::string, Entry, std::less<>> sessions;  // session id → its server and connection

    void prune() {
        std::erase_if(entries, [](const Entry& e) { return e.connection.expired(); });
        std::erase_if(sessions, [](const auto& s) { return s.second.connection.expired(); });
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_live_connection(std::string_view server_id, const std::shared_ptr<Connection>& connection) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.prune();
    r.entries.push_back({std::string(server_id), connection});
}

std::shared_ptr<Connection> find_live_connection(std::string_view server_id) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.prune();
    auto it = std::find_if(r.entries.begin(), r.entries.end(), [&](const Entry& e) { return e.server_id == server_id; });
    // Locked under the registry lock, so a found connection cannot vanish before it is handed out.
    return it == r.entries.end() ? nullptr : it->connection.lock();
}

void register_session_server(std::string_view session_id, std::string_view server_id, const std::shared_ptr<Connection>& connection) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.prune();
    r.sessions.insert_or_assign(std::string(session_id), Entry{std::string(server_id), connection});
}

std::optional<SessionServer> find_session_server(std::string_view session_id) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.prune();
    auto it = r.sessions.find(session_id);
    if (it == r.sessions.end()) return std::nullopt;
    auto connection = it->second.connection.lock();
    if (!connection) return std::nullopt;
    return SessionServer{it->second.server_id, std::move(connection)};
}

}  // namespace quorvane::ssh
