#include "coord/coord_commands.h"

#include <optional>
#include <utility>

#include "command/command_args.h"
#include "coord/coord_state.h"

namespace quorvane::coord {
namespace {

// Empties one collection, dropping what it held only after the unlock: a dropped reply slot wakes
// its waiter, which takes registry locks of its own.
template <class T>
void empty(Locked<T>& field) {
    T old = field.with([](T& value) { return std::exchange(value, T{}); });
}

template <class T>
void erase(Locked<T>& field, const std::string& key) {
    field.with([&](T& value) { value.erase(key); });
}

std::expected<std::string, std::string> text_member(const Json& element, const char* key) {
    auto it = element.find(key);
    if (it == element.end()) return std::unexpected("missing field `" + std::string(key) + "`");
    if (!it->is_string()) return std::unexpected(command::invalid_type_text(*it, "a string"));
    return it->get<std::string>();
}

}  // namespace

std::expected<std::vector<ServerMeta>, std::string> read_server_meta_list(const Json& value) {
    if (!value.is_array()) return std::unexpected(command::invalid_type_text(value, "a sequence"));
    std::vector<ServerMeta> list;
    for (const auto& element : value) {
        if (!element.is_object()) return std::unexpected(command::invalid_type_text(element, "struct ServerMeta"));
        auto name = text_member(element, "name");
        if (!name) return std::unexpected(name.error());
        auto kind = text_member(element, "kind");
        if (!kind) return std::unexpected(kind.error());
        auto cwd = text_member(element, "cwd");
        if (!cwd) return std::unexpected(cwd.error());
        list.push_back(ServerMeta{std::move(*name), std::move(*kind), std::move(*cwd)});
    }
    return list;
}

command::Result coord_is_enabled(CoordState& state, const command::Call&) { return Json(state.enabled.load()); }

command::Result coord_set_enabled(CoordState& state, const command::CallWith<CoordSetEnabledArgs>& call) {
    state.enabled.store(call.args.enabled);
    return Json(nullptr);
}

command::Result coord_set_approve(CoordState& state, const command::CallWith<CoordSetApproveArgs>& call) {
    state.approve_required.store(call.args.required);
    return Json(nullptr);
}

boost::asio::awaitable<command::Result> coord_set_servers(CoordState& state, const command::CallWith<CoordSetServersArgs>& call) {
    auto list = call.args.servers;
    state.servers.with([&](std::vector<ServerMeta>& servers) { servers = std::move(list); });
    co_return Json(nullptr);
}

boost::asio::awaitable<command::Result> coord_reset(CoordState& state, const command::Call&) {
    empty(state.panes);
    empty(state.spawned);
    empty(state.spawned_idle);
    empty(state.pending_spawns);
    empty(state.join_pending);
    empty(state.pending_approvals);
    empty(state.spawn_requesters);
    empty(state.read_cursors);
    co_return Json(nullptr);
}

boost::asio::awaitable<command::Result> coord_forget(CoordState& state, const command::CallWith<CoordForgetArgs>& call) {
    const auto& id = call.args.session_id;
    erase(state.panes, id);
    erase(state.spawned, id);
    erase(state.spawned_idle, id);
    erase(state.spawn_owners, id);
    state.bridge_keys.with([&](BridgeKeys& keys) { keys.forget(id); });
    co_return Json(nullptr);
}

boost::asio::awaitable<command::Result> coord_approved(CoordState& state, const command::CallWith<CoordApprovedArgs>& call) {
    std::optional<ReplySender> slot;
    state.pending_approvals.with([&](SlotMap& pending) {
        if (auto node = pending.extract(call.args.req_id)) slot.emplace(std::move(node.mapped()));
    });
    if (slot) std::move(*slot).send(call.args.decision);
    co_return Json(nullptr);
}

}  // namespace quorvane::coord
