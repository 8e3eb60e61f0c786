#pragma once
#include "platform/desktop_shell.h"

namespace quorvane::platform {

// The application's window icon, 32 x 32 RGBA: a dark rounded tile with a prompt chevron and a
// cursor bar in the accent colour. The tray icon and the taskbar badge are built from it.
const IconImage& app_icon();

}  // namespace quorvane::platform
