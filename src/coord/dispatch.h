#pragma once
// The entry of requests from agents in panes on remote hosts, which the page picks out of their
// output, and the written reply files those agents can wait for.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>

#include "command/call.h"
#include "coord/coordination.h"

namespace quorvane::coord {

struct CoordBridgeKeyArgs {
    std::string session_id;
    std::string id;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &CoordBridgeKeyArgs::session_id),
                          command::arg("id", &CoordBridgeKeyArgs::id)};
    }
};

struct CoordDispatchArgs {
    std::string session_id;
    std::string id;
    std::string body;
    std::string mac;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &CoordDispatchArgs::session_id),
                          command::arg("id", &CoordDispatchArgs::id),
                          command::arg("body", &CoordDispatchArgs::body),
                          command::arg("mac", &CoordDispatchArgs::mac)};
    }
};

struct CoordReplyFileArgs {
    std::string server_id;
    std::string id;
    bool ok;
    std::string text;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &CoordReplyFileArgs::server_id),
                          command::arg("id", &CoordReplyFileArgs::id),
                          command::arg("ok", &CoordReplyFileArgs::ok),
                          command::arg("text", &CoordReplyFileArgs::text)};
    }
};

// `coord_bridge_key` {sessionId, id} → null: the bridge of request `id`, about to sign it, asks
// for its key (bridge_key.h), which is put on the session's host when its pane takes part.
boost::asio::awaitable<command::Result> coord_bridge_key(CoordState& state, const command::CallWith<CoordBridgeKeyArgs>& call);
// `coord_dispatch` {sessionId, id, body, mac} → {display, ok, reply, silent}. `body` is the
// request as Base64 of its JSON text, as the bridge sent it, and `mac` the bridge's signature of
// it with the key handed out for `id` in this session (bridge_key.h). Any other request runs
// nothing and is answered silent, as an answer too late is.
boost::asio::awaitable<command::Result> coord_dispatch(Coordination& coordination, const command::CallWith<CoordDispatchArgs>& call);

// The signed request answered as coming from the pane `session_id`; `silent` marks an answer that
// came after the bridge's `budget` (whole seconds from `start`) ran out, which the page must not
// type into the pane. Fails with "request must be an object" for any other JSON value.
boost::asio::awaitable<command::Result> dispatch_signed_request(command::AppContext& app, Coordination& coordination, std::string session_id, Json request,
                                                                std::chrono::steady_clock::time_point start);

// `coord_reply_file` {serverId, id, ok, text}: writes "1" or "0", LF and `text` to
// ~/.quorvane/reply-<id> on the host, over the pane's live connection.
boost::asio::awaitable<command::Result> coord_reply_file(const command::CallWith<CoordReplyFileArgs>& call);

}  // namespace quorvane::coord
