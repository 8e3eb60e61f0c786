#include "app/setup.h"

#include <cstdio>

#include "config/store.h"
#include "coord/agent_listener.h"
#include "daemon/autostart.h"
#include "session/session_manager.h"

namespace quorvane::app {

command::AppContext run_setup_hook(command::Runtime& runtime, EventSink& events, WindowControl& windows,
                                   std::shared_ptr<coord::CoordState> coord) {
    command::AppContext app{
        .runtime = runtime,
        .events = events,
        .windows = windows,
        .sessions = std::make_shared<session::SessionManager>(),
    };
    if (auto private_folder = config::make_data_dir_private(); !private_folder) {
        std::fprintf(stderr, "quorvane: %s\n", private_folder.error().c_str());
    }
    // Loading also migrates an old document; an unreadable one counts as the daemon being off,
    // which removes the autostart entry.
    auto config = config::load_store();
    const bool use_daemon = config && config->settings.useDaemon;
    daemon::daemon_autostart(use_daemon, daemon::daemon_exe_path(daemon::DaemonSearch::installed));
    // Served whatever the settings say: the request handler answers "off" itself.
    coord::start_coord_listener(app, std::move(coord));
    return app;
}

}  // namespace quorvane::app
