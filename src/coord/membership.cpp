#include <boost/asio/this_coro.hpp>
#include <optional>

#include "coord/detail/membership.h"
#include "coord/detail/prompts.h"

namespace quorvane::coord::detail {
namespace {

bool contains(Locked<TextSet>& set, const std::string& id) {
    return set.with([&](const TextSet& s) { return s.contains(id); });
}

// Clears the open join prompt only while it is still this one: after a reset another pane, or this
// pane again, may have opened a newer prompt.
void end_join_prompt(CoordState& state, const std::string& request_id) {
    state.join_pending.with([&](std::optional<JoinPending>& pending) {
        if (pending && pending->request_id == request_id) pending.reset();
    });
}

boost::asio::awaitable<bool> join_check(command::AppContext& app, CoordState& state, const std::string& from) {
    if (from.empty()) co_return false;
    if (contains(state.join_refused, from)) co_return false;
    if (contains(state.join_granted, from)) co_return true;

    // The id is drawn inside the lock so that the prompt this request opens is known by it.
    std::string id;
    bool opened = state.join_pending.with([&](std::optional<JoinPending>& pending) {
        if (pending) return false;
        id = state.next_request_id("jn");
        pending = JoinPending{from, id};
        return true;
    });
    if (!opened) co_return false;

    CoordPane pane = state.panes.with([&](auto& panes) {
        auto it = panes.find(from);
        return it == panes.end() ? CoordPane{} : it->second;
    });
    auto [sender, receiver] = make_reply_slot(co_await boost::asio::this_coro::executor);
    state.pending_approvals.with([&](SlotMap& pending) { pending.insert_or_assign(id, std::move(sender)); });
    emit_to_main(app, "coord-approve",
                 Json{{"cwd", pane.cwd}, {"name", pane.name}, {"op", "join"}, {"reqId", id}, {"sessionId", from}});

    std::optional<std::string> decision = co_await receiver.wait(prompt_answer_limit);
    if (!decision) {
        std::optional<ReplySender> left;  // closed after the unlock
        state.pending_approvals.with([&](SlotMap& pending) {
            if (auto node = pending.extract(id)) left.emplace(std::move(node.mapped()));
        });
        end_join_prompt(state, id);
        co_return false;
    }
    end_join_prompt(state, id);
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

}  // namespace

boost::asio::awaitable<bool> is_member(command::AppContext& app, CoordState& state, const std::string& from) {
    if (state.spawn_owners.with([&](const TextMap& owners) { return owners.contains(from); })) co_return true;
    bool allowed = state.panes.with([&](auto& panes) {
        auto it = panes.find(from);
        return it != panes.end() && it->second.allowed;
    });
    if (allowed) co_return true;
    co_return co_await join_check(app, state, from);
}

}  // namespace quorvane::coord::detail
