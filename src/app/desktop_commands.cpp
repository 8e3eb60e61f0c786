/*
 * Passes badge and shortcut requests to the host's desktop shell. The badge quietly does nothing
 * without a shell, while a valid shortcut then fails.
 */
#include "app/desktop_commands.h"

#include "platform/desktop_shell.h"
#include "util/utf8.h"

namespace quorvane::app {

command::Result set_taskbar_badge(HostDesktop& desktop, const command::CallWith<SetTaskbarBadgeArgs>& call) {
    if (!desktop.shell) return Json(nullptr);
    return desktop.shell->set_taskbar_badge(std::uint32_t(call.args.count));
}

command::Result set_global_hotkey(HostDesktop& desktop, const command::CallWith<SetGlobalHotkeyArgs>& call) {
    platform::DesktopShell* shell = desktop.shell;
    // The previous shortcut goes first, so after any failure below no shortcut is active.
    if (shell) shell->unregister_hotkeys();
    auto accel = call.args.accel;
    if (!accel) return Json(nullptr);
    // An absent or blank shortcut just clears the old one: "  " trims to "" and answers null.
    std::string text(util::trim_white_space(*accel));
    if (text.empty()) return Json(nullptr);
    auto failed = [&text](const std::string& cause) { return std::unexpected("hotkey '" + text + "': " + cause); };
    // Parsing comes before the shell check, so a malformed shortcut gets its own error even
    // without a desktop.
    auto hotkey = platform::parse_hotkey(text);
    if (!hotkey) return failed(hotkey.error());
    if (!shell) return failed("Unable to register hotkey: this host has no desktop window");
    if (auto registered = shell->register_hotkey(*hotkey); !registered) return failed(registered.error());
    return Json(nullptr);
}

}  // namespace quorvane::app
