#include "coord/dispatch.h"

#include <optional>

#include "command/app_context.h"
#include "coord/bridge_key.h"
#include "coord/coord_json.h"
#include "coord/detail/request_members.h"
#include "coord/reply_text.h"
#include "coord/request_entry.h"
#include "util/base64.h"
#include "util/json_parse.h"
#include "util/utf8.h"

namespace quorvane::coord {
namespace {

// Nothing was run; the page answers a silent result nowhere.
Json refused() { return Json{{"display", ""}, {"ok", false}, {"reply", Json::object()}, {"silent", true}}; }

// The body's JSON value; null when it is no Base64 or no JSON, which no request object is either.
Json decoded_body(const std::string& body) {
    auto bytes = util::base64_decode(body);
    if (!bytes) return nullptr;
    auto value = util::parse_json(util::utf8_lossy(*bytes));
    return value ? std::move(*value) : Json(nullptr);
}

}  // namespace

boost::asio::awaitable<command::Result> coord_bridge_key(CoordState& state, const command::CallWith<CoordBridgeKeyArgs>& call) {
    co_await issue_bridge_key(state, call.args.session_id, call.args.id);
    co_return Json(nullptr);
}

boost::asio::awaitable<command::Result> coord_dispatch(Coordination& coordination, const command::CallWith<CoordDispatchArgs>& call) {
    const auto start = std::chrono::steady_clock::now();
    const auto& session_id = call.args.session_id;
    const SignedRequest request{call.args.id, call.args.body, call.args.mac};
    if (!verify_bridge_request(coordination.state, session_id, request)) co_return refused();
    co_return co_await dispatch_signed_request(call.app, coordination, session_id, decoded_body(request.body), start);
}

boost::asio::awaitable<command::Result> dispatch_signed_request(command::AppContext& app, Coordination& coordination, std::string session_id, Json request,
                                                                std::chrono::steady_clock::time_point start) {
    if (!request.is_object()) co_return std::unexpected(std::string("request must be an object"));
    const std::string op = json_get_str(request, "op");
    const std::optional<std::uint64_t> budget = detail::unsigned_member(request, "budget");
    request["from"] = std::move(session_id);
    request.erase("budget");

    Json reply = co_await coord_process_request(app, coordination.sessions, coordination.state, std::move(request));

    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const bool silent = budget && static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count())) > *budget;
    Json result{{"display", render_coord_reply(op, reply)}, {"ok", reply_ok(reply)}, {"reply", reply}, {"silent", silent}};
    co_return result;
}

}  // namespace quorvane::coord
