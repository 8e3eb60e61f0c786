#pragma once
// Saving the settings record, which also turns the daemon's autostart entry on or off and stops a
// running daemon when it is no longer wanted: it joins the stored configuration and the daemon client.
#include "command/call.h"
#include "config/json_read.h"

namespace quorvane::session {
class SessionManager;
}
namespace quorvane::app {

struct SaveSettingsArgs {
    config::Settings settings;
    static constexpr auto fields() {
        return std::tuple{command::record_arg("settings", &SaveSettingsArgs::settings, config::read_settings_json, "Settings")};
    }
};

command::Result save_settings(session::SessionManager& sessions, const command::CallWith<SaveSettingsArgs>& call);

}  // namespace quorvane::app
