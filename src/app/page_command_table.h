#pragma once
// The page's typed table of the back end's commands (ui/src/bridge/commandTable.ts), written from
// the command table itself so the two cannot drift.
#include <string>
#include <vector>

#include "command/command.h"

namespace quorvane::app {

// The TypeScript module: one entry per command, in name order, with its arguments and result.
std::string page_command_table(const std::vector<command::Command>& table);

}  // namespace quorvane::app
