#pragma once
// The entry of requests from agents in panes on remote hosts, which the page picks out of their
// output, and the written reply files those agents can wait for.
#include <any>
#include <expected>
#include <string>

#include "command/call.h"

namespace quorvane::coord {

// `request` is taken as any JSON value; its shape is the request entry's concern.
std::expected<std::any, std::string> read_request_arg(const Json& value);

// `coord_dispatch` {sessionId, request} → {display, ok, reply, silent}. The request is answered as
// coming from the pane `sessionId`; `silent` marks an answer that came after the bridge's
// `budget` (whole seconds) ran out, which the page must not type into the pane.
boost::asio::awaitable<command::Result> coord_dispatch(const command::Call& call);

// `coord_reply_file` {serverId, id, ok, text}: writes "1" or "0", LF and `text` to
// ~/.quorvane/reply-<id> on the host, over the pane's live connection.
boost::asio::awaitable<command::Result> coord_reply_file(const command::Call& call);

}  // namespace quorvane::coord
