#pragma once
// The main window's taskbar badge and the one system-wide shortcut, through the host's desktop.
#include "command/call.h"

namespace quorvane::app {

command::Result set_taskbar_badge(const command::Call&);
command::Result set_global_hotkey(const command::Call&);

}  // namespace quorvane::app
