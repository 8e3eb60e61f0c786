#include <optional>

#include "coord/detail/membership.h"
#include "coord/detail/user_prompt.h"

namespace quorvane::coord::detail {
namespace {

bool contains(Locked<TextSet>& set, const std::string& id) {
    return set.with([&](const TextSet& s) { return s.contains(id); });
}

// Clears the pane's open join prompt only while it is still this one: after a reset the pane may
// have opened a newer prompt.
void end_join_prompt(CoordState& state, const std::string& from, const std::string& request_id) {
    state.join_pending.with([&](TextMap& open) {
        if (auto it = open.find(from); it != open.end() && it->second == request_id) open.erase(it);
    });
}

boost::asio::awaitable<bool> join_check(command::AppContext& app, CoordState& state, Asker& asker,
                                        const std::string& from) {
    if (from.empty()) co_return false;
    if (contains(state.join_refused, from)) co_return false;
    if (contains(state.join_granted, from)) co_return true;

    // One open prompt per pane; the prompts of different panes wait their turn on the page. The id
    // is drawn inside the lock so that the prompt this request opens is known by it.
    std::string id;
    bool opened = state.join_pending.with([&](TextMap& open) {
        if (open.contains(from)) return false;
        id = state.next_request_id("jn");
        open.emplace(from, id);
        return true;
    });
    if (!opened) co_return false;

    CoordPane pane = state.panes.with([&](auto& panes) {
        auto it = panes.find(from);
        return it == panes.end() ? CoordPane{} : it->second;
    });
    Json payload{{"cwd", pane.cwd}, {"name", pane.name}, {"op", "join"}, {"reqId", id}, {"sessionId", from}};
    std::optional<std::string> decision = co_await ask_user(app, state, asker, id, payload);
    end_join_prompt(state, from, id);
    if (!decision) co_return false;
    if (*decision == "project" || *decision == "session") {
        state.join_granted.with([&](TextSet& granted) { granted.insert(from); });
        state.panes.with([&](auto& panes) {
            if (auto it = panes.find(from); it != panes.end()) it->second.allowed = true;
        });
        co_return true;
    }
    state.join_refused.with([&](TextSet& refused) { refused.insert(from); });
    co_return false;
}

bool takes_part_as_recorded(CoordState& state, const std::string& from) {
    if (state.spawn_owners.with([&](const TextMap& owners) { return owners.contains(from); })) return true;
    return state.panes.with([&](auto& panes) {
        auto it = panes.find(from);
        return it != panes.end() && it->second.allowed;
    });
}

}  // namespace

bool takes_part(CoordState& state, const std::string& from) { return state.enabled.load() && takes_part_as_recorded(state, from); }

boost::asio::awaitable<bool> is_member(command::AppContext& app, CoordState& state, Asker& asker,
                                       const std::string& from) {
    if (takes_part_as_recorded(state, from)) co_return true;
    co_return co_await join_check(app, state, asker, from);
}

}  // namespace quorvane::coord::detail
