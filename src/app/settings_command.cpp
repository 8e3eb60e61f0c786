#include "app/settings_command.h"

#include "config/store.h"
#include "daemon/autostart.h"
#include "daemon/client_link.h"

namespace quorvane::app {

command::Result save_settings(session::SessionManager& sessions, const command::CallWith<SaveSettingsArgs>& call) {
    const auto& settings = call.args.settings;
    const bool use_daemon = settings.useDaemon;
    {
        config::StoreLock lock;
        auto config = config::read_store();
        if (!config) return std::unexpected(config.error());
        config->settings = settings;
        if (auto written = config::write_store(*config); !written) return std::unexpected(written.error());
    }
    // After the lock is released: no other save waits for the autostart entry or the daemon.
    daemon::daemon_autostart(use_daemon, daemon::daemon_exe_path(daemon::DaemonSearch::installed));
    if (!use_daemon) daemon::shutdown_if_connected(call.app, sessions);
    return Json(nullptr);
}

}  // namespace quorvane::app
