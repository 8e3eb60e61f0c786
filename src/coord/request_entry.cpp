/*
 * Takes in coordination requests, decides whether each may run, hands it to the code for its op
 * and emits an activity event where one is due. coord_process_request wraps coord_handle_request,
 * so calling the inner function directly gives the reply without the event. The gates run in a
 * fixed order: `ping` passes them all, then the enabled switch stops everything else, then
 * membership stops everything but `whoami`.
 */
#include "coord/request_entry.h"

#include <algorithm>

#include "coord/coord_json.h"
#include "coord/coord_state.h"
#include "coord/detail/membership.h"
#include "coord/detail/ops.h"
#include "coord/detail/prompts.h"
#include "util/clock.h"

namespace quorvane::coord {
namespace {

// Counted in characters, not bytes.
constexpr std::size_t preview_chars = 400;

const char* const off_text = "agent coordination is off — enable it in Quorvane → Settings";
const char* const not_member_text =
    "this pane is not set up to take part in coordination — turn it on for this project in Settings, or allow "
    "this tab from its right-click menu";

// These ops are reported on success too; the others only when they fail, so a successful `read`
// makes no event while a refused one does.
bool always_reported(std::string_view op) {
    return op == "prompt" || op == "spawn" || op == "close" || op == "notify" || op == "broadcast";
}

std::string joined_strings(const Json& reply, const char* key) {
    std::string out;
    if (!reply.is_object()) return out;
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_array()) return out;
    for (const auto& e : *it) {
        if (!e.is_string()) continue;
        if (!out.empty()) out += ", ";
        out += e.get<std::string>();
    }
    return out;
}

Json activity(const Json& request, const std::string& op, const std::string& from, const std::string& from_name,
              const Json& reply) {
    // A spawn has no target pane yet, so the agent stands in for it. A broadcast's receivers are
    // known only from its reply.
    std::string target = op == "spawn"       ? json_get_str(request, "agent")
                         : op == "broadcast" ? joined_strings(reply, "sent")
                                             : json_get_str(request, "target");
    std::string text = json_get_str(request, op == "spawn" ? "task" : "text");
    // A clock set before 1970 gives a negative time, which would turn into a huge number when cast
    // to unsigned; it becomes 0 instead.
    return Json{{"at", static_cast<std::uint64_t>(std::max<std::int64_t>(0, util::now_unix_ms()))},
                {"error", json_get_str(reply, "error")},
                {"from", from},
                {"fromName", from_name},
                {"ok", reply_ok(reply)},
                {"op", op},
                {"target", std::move(target)},
                {"text", one_line_preview(text)}};
}

Json whoami(CoordState& state, const std::string& from) {
    // An asker that is not in the map still gets an ok reply, built from a default pane and
    // carrying the id it sent.
    CoordPane pane = state.panes.with([&](auto& panes) {
        auto it = panes.find(from);
        return it == panes.end() ? CoordPane{} : it->second;
    });
    return Json{{"allowed", pane.allowed}, {"cwd", pane.cwd}, {"name", pane.name}, {"ok", true}, {"sessionId", from}};
}

Json servers(CoordState& state) {
    Json list = Json::array();
    // Loops over a copy, so the servers are not held while the JSON is built.
    for (const auto& s : state.servers.with([](const std::vector<ServerMeta>& v) { return v; })) {
        list.push_back(Json{{"cwd", s.cwd}, {"kind", s.kind}, {"name", s.name}});
    }
    return Json{{"ok", true}, {"servers", std::move(list)}};
}

Json notify(command::AppContext& app, const Json& request) {
    detail::emit_to_main(app, "coord-notify", Json{{"text", json_get_str(request, "text")}});
    return Json{{"ok", true}};
}

}  // namespace

std::string one_line_preview(std::string_view text) {
    std::string out(text);
    // One blank for each character, so `a\r\nb` becomes `a` and `b` with two blanks between.
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    std::size_t chars = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if ((static_cast<unsigned char>(out[i]) & 0xC0) == 0x80) continue;
        // Reached at the first byte of character 401, so a text of exactly 400 characters stays
        // whole and a longer one is cut between characters, with the ellipsis added on top of the
        // 400.
        if (chars++ == preview_chars) return out.substr(0, i) + "\u2026";
    }
    return out;
}

std::string typed_text_preview(std::string_view text) {
    std::string marked;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR is skipped and the LF after it writes the mark, so `a\r\nb\r` shows two marks,
        // one after each letter.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one Enter
        if (text[i] == '\r' || text[i] == '\n') {
            marked += "\u23CE";
        } else {
            marked += text[i];
        }
    }
    // The marks have to be in place first, because one_line_preview would turn the line ends into
    // blanks. Each mark counts as one character towards the limit.
    return one_line_preview(marked);
}

boost::asio::awaitable<Json> coord_handle_request(command::AppContext& app, session::SessionManager& sessions, CoordState& state, Json request, Asker& asker) {
    const std::string op = json_get_str(request, "op");
    // Answered even while coordination is off, with ok true, so a caller can tell the switch from
    // a failure.
    if (op == "ping") co_return Json{{"enabled", state.enabled.load()}, {"ok", true}};
    if (!state.enabled.load()) co_return error_reply(off_text);
    const std::string from = json_get_str(request, "from");
    // `whoami` is exempt, so a pane that does not take part can still find that out. For other ops
    // this comes before the op is looked at, so a non-member sending an unknown op gets the
    // membership text.
    if (op != "whoami" && !co_await detail::is_member(app, state, asker, from)) co_return error_reply(not_member_text);

    if (op == "whoami") co_return whoami(state, from);
    if (op == "servers") co_return servers(state);
    if (op == "notify") co_return notify(app, request);
    if (op == "list") co_return co_await detail::list_op(state, from);
    if (op == "read") co_return co_await detail::read_op(state, request, from);
    if (op == "wait") co_return co_await detail::wait_op(state, request, from);
    if (op == "prompt") co_return co_await detail::prompt_op(app, sessions, state, request, from, asker);
    if (op == "broadcast") co_return co_await detail::broadcast_op(app, sessions, state, request, from, asker);
    if (op == "spawn") co_return co_await detail::spawn_op(app, state, request, from, asker);
    if (op == "close") co_return co_await detail::close_op(app, state, request, from, asker);
    co_return error_reply("unknown op '" + op + "'");
}

boost::asio::awaitable<Json> coord_process_request(command::AppContext& app, session::SessionManager& sessions, CoordState& state, Json request, Asker& asker) {
    const std::string op = json_get_str(request, "op");
    const std::string from = json_get_str(request, "from");
    // Read before the request runs, since the asker's pane may be gone by the time a long op ends.
    const std::string from_name = state.panes.with([&](auto& panes) {
        auto it = panes.find(from);
        return it == panes.end() ? std::string() : it->second.name;
    });
    Json reply = co_await coord_handle_request(app, sessions, state, request, asker);
    // The request is passed to the handler by copy, so it is still intact here for the event.
    if (always_reported(op) || !reply_ok(reply)) detail::emit_to_main(app, "coord-activity", activity(request, op, from, from_name, reply));
    co_return reply;
}

boost::asio::awaitable<Json> coord_process_request(command::AppContext& app, session::SessionManager& sessions, CoordState& state, Json request) {
    // Lives in this coroutine's frame, so the reference stays valid until the inner call is done;
    // the inner call must be awaited here, not returned.
    Asker unwatched;
    co_return co_await coord_process_request(app, sessions, state, std::move(request), unwatched);
}

}  // namespace quorvane::coord
