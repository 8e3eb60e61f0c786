#pragma once
// What a coordination request from the page reaches: the sessions it types into and the state of
// the panes it coordinates.
#include "coord/coord_state.h"
#include "session/session_manager.h"

namespace quorvane::coord {

struct Coordination {
    session::SessionManager& sessions;
    CoordState& state;
};

}  // namespace quorvane::coord
