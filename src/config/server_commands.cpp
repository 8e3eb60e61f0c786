#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>

#include "config/json_write.h"
#include "config/store.h"
#include "config/store_commands.h"
#include "secrets/secrets.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace quorvane::config {
namespace {

command::Result answer_null(std::expected<void, std::string> written) {
    if (!written) return std::unexpected(written.error());
    return Json(nullptr);
}

}  // namespace

command::Result save_server(const command::CallWith<SaveServerArgs>& call) {
    Server server = call.args.server;
    {
        StoreLock lock;
        auto config = read_store();
        if (!config) return std::unexpected(config.error());
        if (server.id.empty()) server.id = util::new_uuid_v4();
        auto same = std::find_if(config->servers.begin(), config->servers.end(),
                                 [&](const Server& s) { return s.id == server.id; });
        if (same != config->servers.end()) *same = server;
        else config->servers.push_back(server);
        ensure_server_folders(*config);
        if (auto written = write_store(*config); !written) return std::unexpected(written.error());
    }
    return write_server_json(server);
}

command::Result save_server_order(const command::CallWith<SaveServerOrderArgs>& call) {
    const auto& ids = call.args.ids;
    StoreLock lock;
    auto config = read_store();
    if (!config) return std::unexpected(config.error());
    // A listed id holds the index of its last occurrence; every other server sorts after all of them.
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < ids.size(); ++i) position[ids[i]] = i;
    auto key = [&](const Server& s) {
        auto it = position.find(s.id);
        return it == position.end() ? std::numeric_limits<std::size_t>::max() : it->second;
    };
    std::stable_sort(config->servers.begin(), config->servers.end(),
                     [&](const Server& a, const Server& b) { return key(a) < key(b); });
    return answer_null(write_store(*config));
}

command::Result save_folders(const command::CallWith<SaveFoldersArgs>& call) {
    const auto& names = call.args.folders;
    StoreLock lock;
    auto config = read_store();
    if (!config) return std::unexpected(config.error());
    std::vector<Folder> folders;
    std::set<std::string_view> taken;
    for (const auto& name : names) {
        if (util::trim_white_space(name).empty() || !taken.insert(name).second) continue;
        folders.push_back(Folder{name});
    }
    config->folders = std::move(folders);
    return answer_null(write_store(*config));
}

command::Result delete_server(const command::CallWith<DeleteServerArgs>& call) {
    const auto& id = call.args.id;
    // Held through the credential-store step, so a server saved again under this id meanwhile
    // cannot lose the secret it was just given.
    StoreLock lock;
    auto config = read_store();
    if (!config) return std::unexpected(config.error());
    std::erase_if(config->servers, [&](const Server& s) { return s.id == id; });
    if (auto written = write_store(*config); !written) return std::unexpected(written.error());
    return answer_null(secrets::secret_delete(id));
}

}  // namespace quorvane::config
