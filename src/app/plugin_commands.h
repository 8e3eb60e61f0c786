#pragma once
#include <optional>
#include <string_view>

#include "command/call.h"
#include "command/dispatcher.h"
#include "platform/desktop_shell.h"
#include "platform/window_plugin.h"

namespace quorvane::app {

// Whether a window may call the shell's granted plugin commands: "main" and "sftp-*" only.
bool window_has_capability(std::string_view label);

// Answers a plugin call ("plugin:<plugin>|<command>") from the window `caller`, checked against the
// capability, through `reply` exactly once: at once, or for a dialog once the user has closed it.
// False, with nothing answered, when `name` is not a plugin call at all, or is one of the updater's
// or the restart, which the command table runs once the window may call them. Without `desktop` only the
// window, opener and app plugins answer.
bool answer_plugin_call(std::string_view name, std::string_view caller, const Json& args, const command::Reply& reply,
                        platform::WindowPlugin& windows, platform::DesktopShell* desktop = nullptr);

}  // namespace quorvane::app
