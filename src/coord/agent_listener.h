#pragma once
#include "command/app_context.h"

namespace quorvane::coord {

// Starts the agent socket's listener once, on the runtime, with its own copy of the application
// handle. It serves until the socket cannot be made or accepting fails for good; then it writes
// "[coord] listener stopped: <reason>" to standard error and ends.
void start_coord_listener(const command::AppContext& app);

}  // namespace quorvane::coord
