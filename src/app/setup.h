#pragma once
#include "command/app_context.h"

namespace quorvane::app {

// Creates the shared state that every host starts with: the two registries, once.
command::AppContext run_setup_hook(command::Runtime& runtime, EventSink& events, WindowControl& windows);

}  // namespace quorvane::app
