#include "coord/approval.h"
#include "coord/coord_json.h"
#include "coord/detail/ops.h"
#include "coord/detail/prompts.h"
#include "coord/detail/readiness.h"
#include "coord/detail/request_members.h"
#include "coord/pane_targets.h"
#include "coord/request_entry.h"

namespace quorvane::coord::detail {
namespace {

constexpr std::uint64_t default_wait_ms = 600'000;

// The state asked for when the member is a string, the empty one included.
std::string wanted_state(const Json& request) {
    auto it = request.find("state");
    return it != request.end() && it->is_string() ? it->get<std::string>() : std::string("done");
}

std::string not_ready_text(const CoordPane& pane) {
    const char* why = pane.state == "waiting"
                          ? "it is waiting on a question — a prompt would answer that question instead of prompting it"
                          : "it is still starting up — a prompt would land in the shell under the agent";
    return "'" + pane.name + "' is not ready for a prompt: " + why +
           ". Use `--when ready` to wait for it, or `--force` if answering what it is showing is what you meant.";
}

}  // namespace

boost::asio::awaitable<Json> wait_op(CoordState& state, const Json& request, const std::string& from) {
    const std::string wanted = wanted_state(request);
    const std::uint64_t limit_ms = unsigned_member(request, "timeoutMs").value_or(default_wait_ms);
    auto pane = resolve_coord_target(state, from, json_get_str(request, "target"));
    if (!pane) co_return error_reply(pane.error());

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (wanted == "ready") {
            auto readiness = check_pane_state(state, pane->session_id);
            if (readiness == PaneReadiness::ready) co_return Json{{"ok", true}, {"state", "ready"}};
            if (readiness == PaneReadiness::gone) co_return error_reply("pane closed");
        } else {
            auto now = pane_agent_state(state, pane->session_id);
            if (!now) co_return error_reply("pane closed");
            if (*now == wanted) co_return Json{{"ok", true}, {"state", wanted}};
        }
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (limit_ms <= static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count()))) {
            co_return Json{{"error", "timeout"}, {"ok", false}, {"state", pane_agent_state(state, pane->session_id).value_or("")}};
        }
        co_await sleep_for(state_poll_interval);
    }
}

boost::asio::awaitable<Json> prompt_op(command::AppContext& app, session::SessionManager& sessions, CoordState& state, const Json& request, const std::string& from,
                                       Asker& asker) {
    const std::string text = json_get_str(request, "text");
    const std::string when = json_get_str(request, "when");
    auto pane = resolve_coord_target(state, from, json_get_str(request, "target"));
    if (!pane) co_return error_reply(pane.error());

    Json payload{{"agent", ""}, {"cwd", pane->cwd}, {"from", from}, {"name", pane->name}, {"op", "prompt"}, {"text", typed_text_preview(text)}};
    std::string key = "prompt:" + pane->session_id;
    auto approved = co_await coord_request_approval(app, state, asker, std::move(key), std::move(payload));
    if (!approved) co_return error_reply(approved.error());

    if (!flag_member(request, "force") && check_pane_state(state, pane->session_id) != PaneReadiness::ready) {
        if (when != "ready") co_return error_reply(not_ready_text(*pane));
        auto outcome = co_await poll_pane_ready(ready_limit, state, pane->session_id);
        if (outcome == PollOutcome::closed) co_return error_reply("pane closed");
        if (outcome == PollOutcome::timed_out) {
            co_return error_reply("'" + pane->name + "' was still not ready after " + std::to_string(ready_limit.count()) + "s");
        }
    }

    if (when == "done" && pane->state == "working") {
        emit_to_main(app, "coord-queue", Json{{"sessionId", pane->session_id}, {"text", text}});
        co_return Json{{"name", pane->name}, {"ok", true}, {"queued", true}};
    }
    auto typed = co_await emit_coord_prompted(app, sessions, pane->session_id, text);
    if (!typed) co_return error_reply(typed.error());
    co_return Json{{"name", pane->name}, {"ok", true}, {"sent", true}};
}

}  // namespace quorvane::coord::detail
