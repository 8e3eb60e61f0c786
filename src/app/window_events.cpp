#include "app/window_events.h"

#include "command/runtime.h"
#include "daemon/client_link.h"
#include "session/daemon_sessions.h"
#include "session/session_manager.h"

namespace quorvane::app {

void on_main_window_destroyed(command::AppContext&) {
    // The sessions live on in the daemon for a later start to attach again; their detaches must
    // reach the socket before the process ends, but the quit waits for them no longer than this.
    daemon::detach_all_and_flush(std::chrono::seconds(1));
}

void end_sessions_before_exit(command::AppContext& app, session::SessionManager& sessions) {
    constexpr auto ending_limit = std::chrono::seconds(3);
    for (const auto& id : sessions.session_ids()) {
        if (!session::is_daemon_session(id)) sessions.disconnect(id);
    }
    (void)app.runtime.wait_idle_for(ending_limit);
}

void on_global_shortcut(WindowControl& windows, platform::WindowPages& pages) {
    // A visibility question that fails counts as visible; a focus question that fails as not focused.
    bool visible = pages.is_visible("main").value_or(true);
    auto focused = pages.is_focused("main");
    if (focused && visible && *focused) {
        windows.request("main", "hide");
        return;
    }
    windows.request("main", "unminimize");
    windows.request("main", "show");
    windows.request("main", "focus");
}

}  // namespace quorvane::app
