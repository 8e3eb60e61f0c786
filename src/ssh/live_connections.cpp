#include "ssh/live_connections.h"

#include <algorithm>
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
    std::vector<Entry> entries;  // registration order: the oldest session wins a lookup

    void prune() {
        std::erase_if(entries, [](const Entry& e) { return e.connection.expired(); });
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

}  // namespace quorvane::ssh
