/*
 * Takes one display variable that is set and not empty as enough, without connecting to the
 * display server.
 */
#include "platform/display.h"

#include <cstdlib>
#include <initializer_list>

namespace quorvane::platform {

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name); value && *value) return true;
    }
    return false;
}

}  // namespace quorvane::platform
