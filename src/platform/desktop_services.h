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

// Whether a session bus runs: its address is set, or the runtime folder holds its socket. Without
// one, GIO would start a bus of its own through X11 autolaunch (and the accessibility bus would
// follow it), which outlives the process; a desktop session always has one running already.
bool session_bus_running();

// While it lives, where no session bus runs, the bus address names one that cannot be reached, so
// that a library asking for the bus meanwhile is told there is none instead of starting one. GTK and
// the web engine each ask once as the first web view is made and loads (the file-transfer portal,
// the accessibility bus). Main thread, before other threads start: it changes the environment,
// which the programs started after it (shells among them) find again as it was.
class NoSessionBusStandIn {
public:
    NoSessionBusStandIn();
    ~NoSessionBusStandIn();
    NoSessionBusStandIn(const NoSessionBusStandIn&) = delete;
    NoSessionBusStandIn& operator=(const NoSessionBusStandIn&) = delete;

private:
    bool set_ = false;
};

// Tells a listening dock the number to draw on the launcher of the desktop entry `desktop_id`
// ("com.canonical.Unity.LauncherEntry" Update); 0 hides it. Nothing happens without a session bus.
void send_launcher_count(const std::string& desktop_id, unsigned count);

}  // namespace quorvane::platform
