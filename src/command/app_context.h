#pragma once
#include <memory>

#include "command/page_windows.h"
#include "util/event_sink.h"

namespace quorvane::session {
class SessionManager;
}

namespace quorvane::command {

class Runtime;

// What every command may reach: the runtime, the host's event and window channels, and the two
// registries that the setup hook creates once. SFTP's commands and the desktop's are given their
// connections and the desktop by the rows that the app's command table binds them to instead.
struct AppContext {
    Runtime& runtime;
    EventSink& events;
    WindowControl& windows;
    std::shared_ptr<session::SessionManager> sessions;
    // Windows of the page besides the main one, each watched by its load guard; null in the hosts
    // without windows.
    PageWindowHost* page_windows = nullptr;
};

}  // namespace quorvane::command
