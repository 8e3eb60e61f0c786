#pragma once
// The commands that read the stored configuration.
#include <expected>
#include <string>

#include "command/call.h"

namespace quorvane::config {

// The whole document as the page loads it, after the folder repair and the version migration.
command::Result load_config(const command::Call& call);

// The full path of servers.toml as text.
command::Result config_path(const command::Call& call);

}  // namespace quorvane::config
