#pragma once
#include "app/app_context.h"
#include "app/window_pages.h"

namespace quorvane::app {

// Run when the main window is destroyed (how the application quits), before the SFTP windows are
// destroyed. Daemon-held sessions are to be detached here through the daemon client; until that
// client exists in this build there is nothing to detach.
void on_main_window_destroyed(AppContext& app);

// The global hotkey's toggle: a visible, focused main window is hidden; otherwise it is
// unminimised, shown and focused.
void on_global_shortcut(WindowControl& windows, WindowPages& pages);

}  // namespace quorvane::app
