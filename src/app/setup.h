#pragma once
#include "app/app_context.h"

namespace quorvane::app {

// Creates the shared state that every host starts with: the three registries, once.
AppContext run_setup_hook(Runtime& runtime, EventSink& events, WindowControl& windows);

}  // namespace quorvane::app
