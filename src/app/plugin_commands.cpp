#include "app/plugin_commands.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/desktop_plugins.h"
#include "command/dispatcher.h"

namespace quorvane::app {
namespace {

struct Grant {
    std::string_view plugin;
    std::initializer_list<std::string_view> commands;
};

// The commands the page may call of each plugin; everything else is refused.
const std::array<Grant, 15>& granted() {
    static const std::array<Grant, 15> table = {{
        {"app", {"bundle_type", "default_window_icon", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows", "version", "framework_version"}},
        {"clipboard-manager", {"read_image", "read_text", "write_text"}},
        {"dialog", {"message", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
        {"notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
        {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"process", {"exit", "restart"}},
        {"resources", {"close"}},
        {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"updater", {"check", "download", "download_and_install", "install"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "set_focus", "set_title", "show", "start_dragging", "theme", "title", "toggle_maximize", "unminimize", "set_decorations", "set_caret_hidden"}},
    }};
    return table;
}

bool is_granted(std::string_view plugin, std::string_view command) {
    for (const Grant& g : granted()) {
        if (g.plugin == plugin) return std::ranges::find(g.commands, command) != g.commands.end();
    }
    return false;
}

command::Result answer_at_once(std::string_view name, std::string_view plugin, std::string_view command,
                               const std::string& target, const Json& args, const std::string& caller,
                               platform::WindowPlugin& windows, platform::DesktopShell* desktop) {
    if (plugin == "window") return windows.window_command(target, command, args);
    // Each window holds one web view, which fills it.
    if (plugin == "webview" && command == "webview_size") return windows.window_command(target, "inner_size", args);
    if (plugin == "webview" && command == "webview_position") return Json{{"x", 0}, {"y", 0}};
    auto answer = desktop_plugin_command(desktop, plugin, command, args, caller);
    return answer ? *answer : std::unexpected(command::command_not_found_text(name));
}

}  // namespace

bool window_has_capability(std::string_view label) { return label == "main" || label.starts_with("sftp-"); }

bool answer_plugin_call(std::string_view name, std::string_view caller, const Json& args, const command::Reply& reply,
                        platform::WindowPlugin& windows, platform::DesktopShell* desktop) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return false;
    std::string_view rest = name.substr(prefix.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) {
        reply(std::unexpected(command::command_not_found_text(name)));
        return true;
    }
    std::string_view plugin = rest.substr(0, bar);
    std::string_view command = rest.substr(bar + 1);
    if (!window_has_capability(caller) || !is_granted(plugin, command)) {
        reply(std::unexpected(std::string(plugin) + "." + std::string(command) + " not allowed on window " +
                              std::string(caller)));
        return true;
    }
    // The updater waits on the network and the disk, and a restart on the program's files, so the
    // command table runs these calls as tasks.
    if (plugin == "updater" || (plugin == "process" && command == "restart")) return false;
    std::string target(caller);
    if (args.is_object()) {
        if (auto it = args.find("label"); it != args.end() && it->is_string()) target = it->get<std::string>();
    }
    if (plugin == "dialog" && dialog_plugin_command(desktop, command, args, std::string(caller), reply)) return true;
    reply(answer_at_once(name, plugin, command, target, args, std::string(caller), windows, desktop));
    return true;
}

}  // namespace quorvane::app
