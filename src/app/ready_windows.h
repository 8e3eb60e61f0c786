#pragma once
#include <string_view>

#include "command/call.h"

namespace quorvane::app {

// Whether the page of the window `label` has called `ui_ready` during this run. The set only grows.
bool is_window_ready(std::string_view label);

// Command `ui_ready`: the calling window's page has started.
command::Result ui_ready(const command::Call& call);

}  // namespace quorvane::app
