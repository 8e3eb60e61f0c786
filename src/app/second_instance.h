#pragma once
#include <string>
#include <vector>

#include "command/app_context.h"

namespace quorvane::app {

// What the running instance does for each later launch: its "--cwd" folder goes to the main window
// as "open-cwd", then the main window is unminimised and focused (a hidden one stays hidden).
// A relative folder is taken from the launch's own working folder, `launch_cwd`.
void handle_second_instance(command::AppContext& app, const std::vector<std::string>& launch_args,
                            const std::string& launch_cwd);

}  // namespace quorvane::app
