#pragma once
// The main window's taskbar badge and the one system-wide shortcut, through the host's desktop.
#include "app/call.h"

namespace quorvane::app {

Result set_taskbar_badge(const Call&);
Result set_global_hotkey(const Call&);

}  // namespace quorvane::app
