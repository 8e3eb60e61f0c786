#pragma once
#include <optional>
#include <string_view>

#include "app/call.h"
#include "app/desktop_shell.h"

namespace quorvane::app {

// What a host does for the page's window-plugin calls ("plugin:window|show" and the like). The
// host acts on the window named by `label`; it runs on the host's event-loop thread.
class WindowPlugin {
public:
    virtual ~WindowPlugin() = default;
    virtual Result window_command(std::string_view label, std::string_view command, const Json& args) = 0;
};

// Whether a window may call the shell's granted plugin commands: "main" and "sftp-*" only.
bool window_has_capability(std::string_view label);

// Answers a plugin call ("plugin:<plugin>|<command>") from the window `caller`, checked against the
// capability; nullopt when `name` is not a plugin call at all. Without `desktop` only the window,
// opener and app plugins answer.
std::optional<Result> invoke_plugin_command(std::string_view name, std::string_view caller, const Json& args,
                                            WindowPlugin& windows, DesktopShell* desktop = nullptr);

}  // namespace quorvane::app
