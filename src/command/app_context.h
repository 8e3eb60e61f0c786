#pragma once
#include "command/page_windows.h"
#include "util/event_sink.h"

namespace quorvane::command {

class Runtime;

// What every command may reach: the runtime and the host's event and window channels. What a
// feature's commands act on (sessions, coordination, SFTP's connections, the desktop) they are
// given by the rows that the app's command table binds them to.
struct AppContext {
    Runtime& runtime;
    EventSink& events;
    WindowControl& windows;
    // Windows of the page besides the main one, each watched by its load guard; null in the hosts
    // without windows.
    PageWindowHost* page_windows = nullptr;
};

}  // namespace quorvane::command
