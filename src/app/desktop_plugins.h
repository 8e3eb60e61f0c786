#pragma once
// The page's desktop plugin calls, as the page helpers invoke them ("plugin:<plugin>|<command>"
// with one JSON object of arguments). Shapes, arguments -> answer:
//
//   clipboard-manager|read_text      {}                          -> the clipboard's text ("" when none)
//   clipboard-manager|write_text     {text}                      -> null
//   opener|open_url                  {url}                       -> null; http, https, mailto and tel only
//   opener|open_path                 {path}                      -> null; absolute paths under the temporary
//                                                                   folder, the application's config, data
//                                                                   and local-data folders, or home
//   opener|reveal_item_in_dir        {path}                      -> null; the file manager shows the item
//   notification|is_permission_granted {}                        -> true
//   notification|request_permission  {}                          -> "granted"
//   notification|notify              {title, body?}              -> null
//   tray|new                         {id, tooltip?, menu?, icon?} -> the id; menu: [{id, text}],
//                                                                   icon: {width, height, rgba} (Base64 RGBA),
//                                                                   absent: the application's icon
//   tray|set_menu                    {id, menu}                  -> null (menu null: no menu)
//   tray|set_tooltip                 {id, tooltip}               -> null (tooltip null: none)
//   tray|remove_by_id                {id}                        -> null, also for an unknown id
//   tray|get_by_id                   {id}                        -> {id, tooltip, menu} or null
//   app|default_window_icon          {}                          -> {width, height, rgba}
//
// The dialogs answer once the user has chosen, through the request's reply:
//
//   dialog|open  {options: {directory?, multiple?, title?, filters?, defaultPath?}}
//                -> null when cancelled, else the chosen path, with `multiple` the list of paths;
//                   filters: [{name, extensions: ["png", ...]}]
//   dialog|save  {options: {title?, filters?, defaultPath?}} -> null when cancelled, else the path
//   dialog|message {message, title?, kind?: "info" | "warning" | "error", okButtonLabel?}
//                -> null once the user has closed it
//
// A click on a tray menu item arrives as the event "tray-menu-click" {id, itemId} on "main".
// Hosts without a desktop show each notification as the event "notification-shown" {title, body}
// on the calling window.
#include <optional>
#include <string_view>

#include "command/call.h"
#include "command/dispatcher.h"
#include "platform/desktop_shell.h"

namespace quorvane::app {

// Answers a granted call of the plugins above from the window `window`; nullopt for a plugin or
// command it does not serve. Without `desktop` only the opener and the app icon answer.
std::optional<command::Result> desktop_plugin_command(platform::DesktopShell* desktop, std::string_view plugin, std::string_view command,
                                                      const Json& args, const std::string& window);

// Shows the dialog `command` asks for over the window `window`; `reply` has the answer once the
// user has chosen, or the error at once. False for a command it does not serve (nothing is answered).
// Without `desktop` every dialog fails: "no file dialog without a desktop", "no message dialog
// without a desktop".
bool dialog_plugin_command(platform::DesktopShell* desktop, std::string_view command, const Json& args,
                           const std::string& window, const command::Reply& reply);

// Whether open_path may open `path`: an absolute path that, with its links and ".." resolved,
// lies under one of the permitted folders.
bool path_in_opener_scope(const std::string& path);

}  // namespace quorvane::app
