/*
 * Judges whether a pane can take a prompt, polls until it can, and types text into it. The poll
 * looks at the shared state afresh each round and holds nothing while it sleeps.
 * emit_coord_prompted does not check readiness itself, so a caller that depends on it has to check
 * first.
 */
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "coord/detail/prompts.h"
#include "coord/detail/readiness.h"
#include "session/session_manager.h"

namespace quorvane::coord::detail {

PaneReadiness check_pane_state(CoordState& state, const std::string& session_id) {
    // Three short holds one after the other, never two at once.
    const bool spawned = state.spawned.with([&](const TextSet& s) { return s.contains(session_id); });
    const bool started = state.spawned_idle.with([&](const TextSet& s) { return s.contains(session_id); });
    return state.panes.with([&](const auto& panes) {
        auto it = panes.find(session_id);
        if (it == panes.end()) return PaneReadiness::gone;
        // A spawned pane stays not ready until its id is in `spawned_idle`, whatever state it
        // reports. For other panes only `waiting` counts against them, so a pane in the middle of
        // its work is ready too.
        if (it->second.state == "waiting" || (spawned && !started)) return PaneReadiness::not_ready;
        return PaneReadiness::ready;
    });
}

// Nothing means the pane is not in the map, which is different from a pane with an empty state.
std::optional<std::string> pane_agent_state(CoordState& state, const std::string& session_id) {
    return state.panes.with([&](const auto& panes) -> std::optional<std::string> {
        auto it = panes.find(session_id);
        if (it == panes.end()) return std::nullopt;
        return it->second.state;
    });
}

boost::asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

boost::asio::awaitable<PollOutcome> poll_pane_ready(std::chrono::milliseconds limit, CoordState& state,
                                                    const std::string& session_id) {
    const auto start = std::chrono::steady_clock::now();
    // A pane missing from the map may simply not have registered yet, so `gone` means closed only
    // after the pane was seen; until then the poll runs on to the limit.
    bool seen = false;
    for (;;) {
        switch (check_pane_state(state, session_id)) {
            case PaneReadiness::ready: co_return PollOutcome::ready;
            case PaneReadiness::not_ready: seen = true; break;
            case PaneReadiness::gone:
                if (seen) co_return PollOutcome::closed;
                break;
        }
        // Tested after the state, so even a zero limit gets one check; the last sleep can carry
        // the wait past the limit by about one interval.
        if (std::chrono::steady_clock::now() - start >= limit) co_return PollOutcome::timed_out;
        co_await sleep_for(state_poll_interval);
    }
}

boost::asio::awaitable<std::expected<void, std::string>> emit_coord_prompted(command::AppContext& app,
                                                                             session::SessionManager& sessions,
                                                                             const std::string& session_id,
                                                                             const std::string& text) {
    if (auto sent = sessions.send_session_input(session_id, text); !sent) co_return std::unexpected(sent.error());
    // The pause lets an agent's interface take the text as typed before Enter submits it.
    co_await sleep_for(enter_delay);
    // Enter goes out only if the text did. An error here means the text was already sent to the
    // pane.
    if (auto sent = sessions.send_session_input(session_id, "\r"); !sent) co_return std::unexpected(sent.error());
    // Reached only when both sends succeeded, so the event stands for a submitted prompt.
    emit_to_main(app, "coord-prompted", Json{{"sessionId", session_id}});
    co_return std::expected<void, std::string>{};
}

}  // namespace quorvane::coord::detail
