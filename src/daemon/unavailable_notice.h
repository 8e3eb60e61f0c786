#pragma once
namespace quorvane::command {
struct AppContext;
}

namespace quorvane::daemon {

// The daemon was wanted but could not be reached: local shells then run inside the application
// and end with it. Says why in the log and, once per process, to the main window as the event
// "daemon-unavailable" {reason}.
void tell_daemon_unavailable(command::AppContext& app);

}  // namespace quorvane::daemon
