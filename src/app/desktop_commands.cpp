#include "app/desktop_commands.h"

#include "platform/desktop_shell.h"
#include "util/utf8.h"

namespace quorvane::app {

command::Result set_taskbar_badge(const command::CallWith<SetTaskbarBadgeArgs>& call) {
    if (!call.app.desktop) return Json(nullptr);
    return call.app.desktop->set_taskbar_badge(std::uint32_t(call.args.count));
}

command::Result set_global_hotkey(const command::CallWith<SetGlobalHotkeyArgs>& call) {
    platform::DesktopShell* desktop = call.app.desktop;
    // The previous shortcut goes first, so after any failure below no shortcut is active.
    if (desktop) desktop->unregister_hotkeys();
    auto accel = call.args.accel;
    if (!accel) return Json(nullptr);
    std::string text(util::trim_white_space(*accel));
    if (text.empty()) return Json(nullptr);
    auto failed = [&text](const std::string& cause) { return std::unexpected("hotkey '" + text + "': " + cause); };
    auto hotkey = platform::parse_hotkey(text);
    if (!hotkey) return failed(hotkey.error());
    if (!desktop) return failed("Unable to register hotkey: this host has no desktop window");
    if (auto registered = desktop->register_hotkey(*hotkey); !registered) return failed(registered.error());
    return Json(nullptr);
}

}  // namespace quorvane::app
