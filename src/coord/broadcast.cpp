#include "coord/approval.h"
#include "coord/coord_json.h"
#include "coord/detail/ops.h"
#include "coord/detail/pattern.h"
#include "coord/detail/readiness.h"
#include "coord/pane_targets.h"
#include "coord/request_entry.h"
#include "util/utf8.h"

namespace quorvane::coord::detail {
namespace {

const std::string nothing_text = "nothing to broadcast to — ";

Json names(const std::vector<std::string>& list) {
    Json out = Json::array();
    for (const auto& n : list) out.push_back(n);
    return out;
}

}  // namespace

boost::asio::awaitable<Json> broadcast_op(command::AppContext& app, session::SessionManager& sessions, CoordState& state, const Json& request, const std::string& from,
                                          Asker& asker) {
    const std::string text = json_get_str(request, "text");
    if (util::trim_white_space(text).empty()) co_return error_reply("broadcast needs text");
    const std::string to = json_get_str(request, "to");
    std::optional<Pattern> pattern;
    if (!to.empty()) {
        auto compiled = Pattern::compile(to);
        if (!compiled) co_return error_reply("bad --to: " + compiled.error());
        pattern = std::move(*compiled);
    }

    std::vector<CoordPane> targets;
    std::vector<std::string> skipped, sent, failed;
    for (auto& pane : list_coord_panes(state, from)) {
        if (pane.session_id == from) continue;
        if (pattern && !pattern->found_in(pane.name)) continue;
        if (check_pane_state(state, pane.session_id) == PaneReadiness::ready) {
            targets.push_back(std::move(pane));
        } else {
            skipped.push_back(pane.name);
        }
    }
    if (targets.empty()) {
        co_return error_reply(nothing_text + (skipped.empty() ? std::string("no pane matched")
                                                              : "none of " + std::to_string(skipped.size()) +
                                                                    " matching panes is ready"));
    }

    std::string joined;
    for (const auto& t : targets) joined += (joined.empty() ? "" : ", ") + t.name;
    Json payload{{"agent", ""}, {"cwd", ""}, {"from", from}, {"name", joined}, {"op", "broadcast"}, {"text", typed_text_preview(text)}};
    std::string key = "broadcast";
    auto approved = co_await coord_request_approval(app, state, asker, std::move(key), std::move(payload));
    if (!approved) co_return error_reply(approved.error());

    // The user may have taken a while: a pane that started asking a question meanwhile is spared.
    std::vector<CoordPane> kept;
    for (auto& t : targets) {
        if (check_pane_state(state, t.session_id) == PaneReadiness::ready) {
            kept.push_back(std::move(t));
        } else {
            skipped.push_back(t.name);
        }
    }
    if (kept.empty()) co_return error_reply(nothing_text + "every pane stopped being ready while the approval was open");

    for (const auto& t : kept) {
        auto typed = co_await emit_coord_prompted(app, sessions, t.session_id, text);
        (typed ? sent : failed).push_back(t.name);
    }
    co_return Json{{"failed", names(failed)}, {"ok", true}, {"sent", names(sent)}, {"skipped", names(skipped)}};
}

}  // namespace quorvane::coord::detail
