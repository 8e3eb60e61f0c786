#pragma once
#include <string_view>
#include <vector>

#include "command/command.h"

namespace quorvane::app {

// The one table of every front-end command.
const std::vector<command::Command>& command_table();

const command::Command* find_command(std::string_view name);

}  // namespace quorvane::app
