#pragma once
#include <functional>

#include "app/app_context.h"

namespace quorvane::platform {

struct WindowHostOptions {
    // Runs once the shared state exists, before the event loop starts.
    std::function<void(app::AppContext&)> on_started;
};

// The desktop host: the GTK main window "main" with the page in a web view, served from the
// executable through the "quorvane" scheme. Runs the event loop until the main window is destroyed.
int run_window_host(int argc, char** argv, const WindowHostOptions& options);

}  // namespace quorvane::platform
