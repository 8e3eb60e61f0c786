#include "coord/pane_registration.h"

#include "command/runtime.h"
#include "config/store.h"
#include "insight/usage_records.h"

namespace quorvane::coord {

namespace {

using StoreRead = std::expected<config::Config, std::string>;

StoreRead read_store_job() { return config::read_store(); }

bool config_admits(const config::Config& config, const CoordPane& pane, const std::optional<std::string>& server_id) {
    if (server_id) {
        for (const auto& server : config.servers) {
            if (server.id == *server_id && server.coordAllowed) return true;
        }
    }
    if (pane.kind != "local") return false;
    for (const auto& project : config.projects) {
        if (project.coord && insight::path_within(pane.cwd, project.path)) return true;
    }
    return false;
}

}  // namespace

boost::asio::awaitable<bool> pane_allowed(command::AppContext& app, CoordState& state, const CoordPane& pane,
                                          std::optional<std::string> server_id, std::optional<bool> allow_override) {
    if (allow_override) co_return *allow_override;
    auto kept = state.panes.with([&](const auto& panes) -> std::optional<bool> {
        auto it = panes.find(pane.session_id);
        if (it == panes.end() || it->second.cwd.empty()) return std::nullopt;
        return it->second.allowed;
    });
    if (kept) co_return *kept;

    StoreRead config = co_await command::run_blocking(app.runtime, read_store_job);
    // An unreadable document admits nobody; the pane is still registered.
    co_return config&& config_admits(*config, pane, server_id);
}

void upsert_pane(CoordState& state, CoordPane pane) {
    if (pane.tui && pane.state == "idle") {
        if (state.spawned.with([&](const TextSet& s) { return s.contains(pane.session_id); })) {
            state.spawned_idle.with([&](TextSet& s) { s.insert(pane.session_id); });
        }
    }
    state.panes.with([&](auto& panes) { panes.insert_or_assign(pane.session_id, std::move(pane)); });
}

boost::asio::awaitable<command::Result> coord_update(CoordState& state, const command::CallWith<CoordUpdateArgs>& call) {
    const auto& args = call.args;
    auto server_id = args.server_id;
    CoordPane pane{args.session_id, args.name, args.cwd, args.agent_state, args.kind, args.tui, false,
                   server_id.value_or("")};
    pane.allowed = co_await pane_allowed(call.app, state, pane, std::move(server_id), args.allow_override);
    const bool allowed = pane.allowed;
    upsert_pane(state, std::move(pane));
    co_return Json(allowed);
}

}  // namespace quorvane::coord
