#include "app/window_events.h"

namespace quorvane::app {

void on_main_window_destroyed(AppContext&) {}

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
