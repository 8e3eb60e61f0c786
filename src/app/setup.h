#pragma once
#include "command/app_context.h"

namespace quorvane::app {

class CommandTable;

// Creates the shared state that every host starts with, and serves the agent socket over the
// sessions and the coordination state of the host's command table.
command::AppContext run_setup_hook(command::Runtime& runtime, EventSink& events, WindowControl& windows,
                                   const CommandTable& commands);

}  // namespace quorvane::app
