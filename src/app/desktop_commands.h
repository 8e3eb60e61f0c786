#pragma once
// The main window's taskbar badge and the one system-wide shortcut, through the host's desktop.
#include "command/call.h"

namespace quorvane::platform {
class DesktopShell;
}

namespace quorvane::app {

// The host's desktop shell, which these commands are given; null for a host without one.
struct HostDesktop {
    platform::DesktopShell* shell = nullptr;
};

struct SetTaskbarBadgeArgs {
    std::uint32_t count;
    static constexpr auto fields() {
        return std::tuple{command::arg("count", &SetTaskbarBadgeArgs::count)};
    }
};

struct SetGlobalHotkeyArgs {
    std::optional<std::string> accel;
    static constexpr auto fields() {
        return std::tuple{command::arg("accel", &SetGlobalHotkeyArgs::accel)};
    }
};

command::Result set_taskbar_badge(HostDesktop& desktop, const command::CallWith<SetTaskbarBadgeArgs>& call);
command::Result set_global_hotkey(HostDesktop& desktop, const command::CallWith<SetGlobalHotkeyArgs>& call);

}  // namespace quorvane::app
