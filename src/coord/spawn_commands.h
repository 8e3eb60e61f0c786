#pragma once
#include "command/call.h"

namespace quorvane::coord {

class CoordState;

struct CoordSpawnedArgs {
    std::string req_id;
    std::string session_id;
    static constexpr auto fields() {
        return std::tuple{command::arg("reqId", &CoordSpawnedArgs::req_id),
                          command::arg("sessionId", &CoordSpawnedArgs::session_id)};
    }
};

// `coord_spawned` {reqId, sessionId}: the page opened the pane a spawn request asked for. The new
// pane belongs to the asking pane from then on. An id that is not pending changes nothing.
boost::asio::awaitable<command::Result> coord_spawned(CoordState& state, const command::CallWith<CoordSpawnedArgs>& call);

}  // namespace quorvane::coord
