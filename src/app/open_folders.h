#pragma once
// Opening servers.toml, its folder or the session-log folder with the desktop's own tools.
#include "app/call.h"

namespace quorvane::app {

Result open_config(const Call&);
Result open_logs_dir(const Call&);

}  // namespace quorvane::app
