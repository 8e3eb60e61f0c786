#include "app/window_events.h"

#include "daemon/client_link.h"

namespace quorvane::app {

void on_main_window_destroyed(AppContext&) {
    // The sessions live on in the daemon for a later start to attach again; their detaches must
    // reach the socket before the process ends, but the quit waits for them no longer than this.
    daemon::detach_all_and_flush(std::chrono::seconds(1));
}

void on_global_shortcut(WindowControl& windows, WindowPages& pages) {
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
