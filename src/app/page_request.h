#pragma once
#include "app/dispatcher.h"
#include "app/plugin_commands.h"

namespace quorvane::app {

// Answers one request from a page, exactly once: the application's own commands first (any window
// may call them), then the shell's plugin commands under the capability, else "Command <name> not found".
void answer_page_request(AppContext& app, Request request, WindowPlugin& windows);

}  // namespace quorvane::app
