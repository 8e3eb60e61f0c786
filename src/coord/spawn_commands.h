#pragma once
#include "command/call.h"

namespace quorvane::coord {

// `coord_spawned` {reqId, sessionId}: the page opened the pane a spawn request asked for. The new
// pane belongs to the asking pane from then on. An id that is not pending changes nothing.
boost::asio::awaitable<command::Result> coord_spawned(const command::Call& call);

}  // namespace quorvane::coord
