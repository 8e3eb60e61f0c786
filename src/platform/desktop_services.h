#pragma once
// The desktop's shared services that need no window: the trash, the default handlers, the file
// manager and the dock's count. Callable from any thread; each failure is the service's own text.
#include <expected>
#include <string>

namespace quorvane::platform {

// Moves the item at the absolute path `path` to the user's trash. Never deletes for good: where no
// trash can take the item, the answer is an error.
std::expected<void, std::string> move_to_trash(const std::string& path);

// Opens a file or folder with the desktop's default handler for its type, without waiting for it.
std::expected<void, std::string> open_path_with_default(const std::string& path);

// Opens an address (http, https, mailto, tel) with the desktop's default handler.
std::expected<void, std::string> open_uri_with_default(const std::string& uri);

// Shows the item selected in the file manager (org.freedesktop.FileManager1.ShowItems on the
// session bus); where no file manager answers there, opens the item's parent folder instead.
std::expected<void, std::string> show_in_file_manager(const std::string& path);

// Tells a listening dock the number to draw on the launcher of the desktop entry `desktop_id`
// ("com.canonical.Unity.LauncherEntry" Update); 0 hides it. Nothing happens without a session bus.
void send_launcher_count(const std::string& desktop_id, unsigned count);

}  // namespace quorvane::platform
