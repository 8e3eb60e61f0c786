#include "coord/dispatch.h"

#include <chrono>
#include <optional>

#include "coord/coord_json.h"
#include "coord/detail/request_members.h"
#include "coord/reply_text.h"
#include "coord/request_entry.h"

namespace quorvane::coord {

std::expected<std::any, std::string> read_request_arg(const Json& value) { return std::any(value); }

boost::asio::awaitable<command::Result> coord_dispatch(const command::Call& call) {
    const auto start = std::chrono::steady_clock::now();
    Json request = call.args.get<Json>("request");
    if (!request.is_object()) co_return std::unexpected(std::string("request must be an object"));
    const std::string op = json_get_str(request, "op");
    const std::optional<std::uint64_t> budget = detail::unsigned_member(request, "budget");
    request["from"] = call.args.get<std::string>("sessionId");
    request.erase("budget");

    Json reply = co_await coord_process_request(call.app, std::move(request));

    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const bool silent = budget && static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count())) > *budget;
    Json result{{"display", render_coord_reply(op, reply)}, {"ok", reply_ok(reply)}, {"reply", reply}, {"silent", silent}};
    co_return result;
}

}  // namespace quorvane::coord
