#pragma once
#include <memory>

#include "command/app_context.h"

namespace quorvane::session {
class SessionManager;
}

namespace quorvane::coord {

class CoordState;

// Starts the agent socket's listener once, on the runtime, with its own copy of the application
// handle and its own hold on the sessions and the coordination state that it serves. It serves until the socket cannot be made or accepting fails for good; then it writes
// "[coord] listener stopped: <reason>" to standard error and ends.
void start_coord_listener(const command::AppContext& app, std::shared_ptr<session::SessionManager> sessions,
                          std::shared_ptr<CoordState> state);

}  // namespace quorvane::coord
