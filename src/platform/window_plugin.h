#pragma once
#include <string_view>

#include "command/call.h"

namespace quorvane::platform {

// What a host does for the page's window-plugin calls ("plugin:window|show" and the like). The
// host acts on the window named by `label`; it runs on the host's event-loop thread.
class WindowPlugin {
public:
    virtual ~WindowPlugin() = default;
    virtual command::Result window_command(std::string_view label, std::string_view command, const Json& args) = 0;
};

}  // namespace quorvane::platform
