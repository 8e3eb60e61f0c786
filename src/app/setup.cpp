#include "app/setup.h"

#include <cstdio>

#include "app/commands.h"
#include "config/store.h"
#include "coord/agent_listener.h"
#include "daemon/autostart.h"

namespace quorvane::app {

command::AppContext run_setup_hook(command::Runtime& runtime, EventSink& events, WindowControl& windows,
                                   const CommandTable& commands) {
    command::AppContext app{
        .runtime = runtime,
        .events = events,
        .windows = windows,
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
    coord::start_coord_listener(app, commands.sessions(), commands.coord());
    return app;
}

}  // namespace quorvane::app
