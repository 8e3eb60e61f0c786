#pragma once
// An application context over a test's runtime and event channels with fresh registries.
#include <memory>

#include "command/app_context.h"
#include "session/session_manager.h"

namespace quorvane::test {

// The registries alone: the setup hook also syncs the daemon's autostart entry with the stored
// settings, which would touch the real home folder of tests that make no TempHome.
inline command::AppContext context_with_fresh_registries(command::Runtime& runtime, EventSink& events, WindowControl& windows) {
    return command::AppContext{runtime,
                               events,
                               windows,
                               std::make_shared<session::SessionManager>()};
}

}  // namespace quorvane::test
