#pragma once

namespace quorvane::platform {

// Whether a window can be opened here: $DISPLAY or $WAYLAND_DISPLAY is set.
bool has_display();

}  // namespace quorvane::platform
