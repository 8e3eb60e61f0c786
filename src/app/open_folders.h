#pragma once
// Opening servers.toml, its folder or the session-log folder with the desktop's own tools.
#include "command/call.h"

namespace quorvane::app {

command::Result open_config(const command::Call&);
command::Result open_logs_dir(const command::Call&);

}  // namespace quorvane::app
