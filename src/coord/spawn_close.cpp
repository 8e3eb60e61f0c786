#include <boost/asio/this_coro.hpp>
#include <algorithm>

#include "coord/approval.h"
#include "coord/coord_json.h"
#include "coord/detail/ops.h"
#include "coord/detail/prompts.h"
#include "coord/detail/readiness.h"
#include "coord/detail/request_members.h"
#include "coord/pane_targets.h"
#include "coord/request_entry.h"
#include "coord/spawn_commands.h"
#include "util/utf8.h"

namespace quorvane::coord {
namespace detail {
namespace {

constexpr std::chrono::seconds spawn_answer_limit{60};
constexpr std::size_t max_agent_name_bytes = 64;

// The page types the agent's name at the head of a shell command line, so only a plain program
// name may reach it: no blanks, quotes, separators or expansions.
bool is_plain_program_name(std::string_view name) {
    if (name.empty() || name.size() > max_agent_name_bytes) return false;
    // "." would source the task as a file, ".." names a folder.
    if (name == "." || name == "..") return false;
    for (unsigned char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                     c == '-';
        if (!plain) return false;
    }
    return true;
}

CoordPane asking_pane(CoordState& state, const std::string& from) {
    return state.panes.with([&](const auto& panes) {
        auto it = panes.find(from);
        return it == panes.end() ? CoordPane{} : it->second;
    });
}

std::string approval_folder(const Json& request, const CoordPane& asker) {
    std::string cwd = json_get_str(request, "cwd");
    if (!cwd.empty()) return cwd;
    if (!json_get_str(request, "remote").empty()) return {};
    return asker.cwd;
}

bool is_local_name(std::string_view text) {
    return text.size() == 5 && std::equal(text.begin(), text.end(), "local",
                                          [](char a, char b) { return (a | 0x20) == b; });
}

// Where the page will open the helper, as far as the request tells: no remote is the asker's own
// saved server (none: this computer), "local" is this computer, any other text the server it names.
std::string approval_server(const Json& request, const CoordPane& asker) {
    std::string remote = json_get_str(request, "remote");
    std::string_view named = util::trim_white_space(remote);
    if (named.empty()) return asker.server_id;
    if (is_local_name(named)) return {};
    return remote;
}

// The length keeps a server name that holds ":" from reading as a part of the folder.
std::string spawn_approval_key(const std::string& agent, const std::string& server, const std::string& folder) {
    return "spawn:" + agent + ":" + std::to_string(server.size()) + ":" + server + ":" + folder;
}

}  // namespace

boost::asio::awaitable<Json> spawn_op(command::AppContext& app, CoordState& state, const Json& request, const std::string& from,
                                      Asker& asker) {
    const std::string agent = json_get_str(request, "agent");
    // No agent leaves the choice of program to the page; a named one must be a plain name.
    if (!agent.empty() && !is_plain_program_name(agent)) {
        co_return error_reply(
            "spawn refused — the agent must be a plain program name (letters, digits, '.', '_' or '-', "
            "at most 64)");
    }
    const CoordPane asker_pane = asking_pane(state, from);
    const std::string folder = approval_folder(request, asker_pane);
    Json payload{{"agent", agent}, {"cwd", folder}, {"from", from}, {"name", ""}, {"op", "spawn"}, {"remote", json_get_str(request, "remote")}, {"text", one_line_preview(json_get_str(request, "task"))}};
    std::string key = spawn_approval_key(agent, approval_server(request, asker_pane), folder);
    auto approved = co_await coord_request_approval(app, state, asker, std::move(key), std::move(payload));
    if (!approved) co_return error_reply(approved.error());

    const std::string id = state.next_request_id("sp");
    state.spawn_requesters.with([&](TextMap& requesters) { requesters.insert_or_assign(id, from); });
    auto [sender, receiver] = make_reply_slot(co_await boost::asio::this_coro::executor);
    {
        std::optional<ReplySender> replaced;  // closed after the unlock
        state.pending_spawns.with([&](SlotMap& pending) {
            if (auto node = pending.extract(id)) replaced.emplace(std::move(node.mapped()));
            pending.emplace(id, std::move(sender));
        });
    }
    emit_to_main(app, "coord-spawn",
                 Json{{"agent", agent}, {"branch", json_get_str(request, "branch")}, {"cwd", json_get_str(request, "cwd")}, {"from", from}, {"name", json_get_str(request, "name")}, {"remote", json_get_str(request, "remote")}, {"reqId", id}, {"task", json_get_str(request, "task")}});

    std::optional<std::string> session_id = co_await receiver.wait(spawn_answer_limit);
    if (!session_id) {
        std::optional<ReplySender> left;
        state.pending_spawns.with([&](SlotMap& pending) {
            if (auto node = pending.extract(id)) left.emplace(std::move(node.mapped()));
        });
        co_return error_reply("spawn timed out or was declined");
    }
    bool ready = true;
    if (!flag_member(request, "noWait")) {
        PollOutcome outcome = co_await poll_pane_ready(ready_limit, state, *session_id);
        ready = outcome == PollOutcome::ready;
    }
    std::string name = state.panes.with([&](const auto& panes) {
        auto it = panes.find(*session_id);
        return it == panes.end() ? std::string() : it->second.name;
    });
    co_return Json{{"name", std::move(name)}, {"ok", true}, {"ready", ready}, {"sessionId", *session_id}};
}

boost::asio::awaitable<Json> close_op(command::AppContext& app, CoordState& state, const Json& request, const std::string& from,
                                      Asker& asker) {
    auto pane = resolve_coord_target(state, from, json_get_str(request, "target"));
    if (!pane) co_return error_reply(pane.error());
    Json payload{{"agent", ""}, {"cwd", pane->cwd}, {"from", from}, {"name", pane->name}, {"op", "close"}, {"text", ""}};
    std::string key = "close:" + pane->session_id;
    auto approved = co_await coord_request_approval(app, state, asker, std::move(key), std::move(payload));
    if (!approved) co_return error_reply(approved.error());
    emit_to_main(app, "coord-close", Json{{"sessionId", pane->session_id}});
    co_return Json{{"closed", true}, {"name", pane->name}, {"ok", true}};
}

}  // namespace detail

boost::asio::awaitable<command::Result> coord_spawned(CoordState& state, const command::CallWith<CoordSpawnedArgs>& call) {
    const auto& id = call.args.req_id;
    const auto& session_id = call.args.session_id;
    std::optional<ReplySender> answer;
    // pending_spawns is held throughout, so a spawn that gives up meanwhile either finds its entry
    // gone (and the pane recorded as its own) or removes it before anything is recorded.
    state.pending_spawns.with([&](SlotMap& pending) {
        auto node = pending.extract(id);
        if (!node) return;
        answer.emplace(std::move(node.mapped()));
        state.spawned.with([&](TextSet& spawned) { spawned.insert(session_id); });
        state.spawn_requesters.with([&](TextMap& requesters) {
            auto asker = requesters.extract(id);
            if (!asker) return;
            state.spawn_owners.with([&](TextMap& owners) { owners.insert_or_assign(session_id, std::move(asker.mapped())); });
        });
    });
    // Sent after the unlock: the waiting spawn wakes and takes registry locks of its own.
    if (answer) std::move(*answer).send(session_id);
    co_return Json(nullptr);
}

}  // namespace quorvane::coord
