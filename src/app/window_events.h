#pragma once
#include "command/app_context.h"
#include "platform/window_pages.h"

namespace quorvane::session {
class SessionManager;
}

namespace quorvane::app {

// Run when the main window is destroyed (how the application quits), before the SFTP windows are
// destroyed: when the daemon client was started, every daemon-held session is detached.
void on_main_window_destroyed(command::AppContext& app);

// Run by a host as it quits, while the runtime still runs: every session the process itself holds
// is closed and, for a short while, waited for, so shells end with their trees and no session thread
// outlives the state it uses. Daemon-held sessions are left to the daemon.
void end_sessions_before_exit(command::AppContext& app, session::SessionManager& sessions);

// The global hotkey's toggle: a visible, focused main window is hidden; otherwise it is
// unminimised, shown and focused.
void on_global_shortcut(WindowControl& windows, platform::WindowPages& pages);

}  // namespace quorvane::app
