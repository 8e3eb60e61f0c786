#pragma once
// The main window's taskbar badge and the one system-wide shortcut, through the host's desktop.
#include "command/call.h"

namespace quorvane::app {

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

command::Result set_taskbar_badge(const command::CallWith<SetTaskbarBadgeArgs>& call);
command::Result set_global_hotkey(const command::CallWith<SetGlobalHotkeyArgs>& call);

}  // namespace quorvane::app
