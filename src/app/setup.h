#pragma once
#include <memory>

#include "command/app_context.h"

namespace quorvane::coord {
class CoordState;
}

namespace quorvane::app {

// Creates the shared state that every host starts with, the session registry, once, and serves the
// agent socket over `coord`, the coordination state of the host's command table.
command::AppContext run_setup_hook(command::Runtime& runtime, EventSink& events, WindowControl& windows,
                                   std::shared_ptr<coord::CoordState> coord);

}  // namespace quorvane::app
