#pragma once
#include "app/commands.h"
#include "app/plugin_commands.h"
#include "command/dispatcher.h"

namespace quorvane::app {

// Answers one request from a page, exactly once: the application's own commands first (any window
// may call them), then the shell's plugin commands under the capability, else "Command <name> not found".
void answer_page_request(command::AppContext& app, const CommandTable& commands, command::Request request,
                         platform::WindowPlugin& windows);

}  // namespace quorvane::app
