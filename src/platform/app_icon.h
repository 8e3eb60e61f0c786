#pragma once
#include <string>

#include "platform/desktop_shell.h"

namespace quorvane::platform {

// The application's window icon, 32 x 32 RGBA: a dark rounded tile with a prompt chevron and a
// cursor bar in the accent colour. The tray icon and the taskbar badge are built from it.
const IconImage& app_icon();

// The same drawing at `size` x `size` pixels, for the icon theme's sizes.
IconImage draw_app_icon(int size);

// The same drawing as an SVG document, for the icon theme's scalable size.
std::string app_icon_svg();

}  // namespace quorvane::platform
