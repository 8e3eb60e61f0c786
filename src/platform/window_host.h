#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "command/app_context.h"
#include "command/dispatcher.h"
#include "platform/desktop_shell.h"
#include "platform/test_page.h"
#include "platform/window_pages.h"
#include "platform/window_plugin.h"

namespace quorvane::platform {

// One file of the page, as the window host serves it through its scheme.
struct PageFile {
    std::string_view bytes;  // lives as long as the program
    std::string_view content_type;
    bool is_document = false;  // served with the page's security policy
};

// What the window host is handed: the page it serves and the application's part in the windows'
// lives. Every call arrives on the GTK main thread.
class WindowHostApp {
public:
    virtual ~WindowHostApp() = default;

    // The file that answers a request path; nullopt only when the build has no page.
    virtual std::optional<PageFile> page_file(std::string_view path) = 0;
    virtual std::string page_security_policy() = 0;
    // Where the web view keeps the page's storage, which must survive restarts.
    virtual std::filesystem::path web_data_folder() = 0;

    // The host's channels exist and the main window is created: builds the shared state and starts
    // what watches the windows. The context lives until `quitting` has returned.
    virtual command::AppContext& start(command::Runtime& runtime, EventSink& events, WindowControl& windows,
                                       WindowPages& pages, DesktopShell& desktop) = 0;
    // One request from a page, answered exactly once.
    virtual void page_request(command::Request request, WindowPlugin& windows) = 0;
    virtual void global_shortcut(WindowControl& windows, WindowPages& pages) = 0;
    // The main window is gone (how the application quits), before the other windows go.
    virtual void main_window_destroyed() = 0;
    // The event loop has ended; the runtime still runs.
    virtual void quitting() = 0;
};

// The desktop host: the GTK main window "main" with the page in a web view, served from the
// executable through the "quorvane" scheme. Runs the event loop until the main window is destroyed.
// `test_page` is the test host's; empty fields leave the shipped page as it is.
int run_window_host(int argc, char** argv, WindowHostApp& app, TestPage test_page = {});

}  // namespace quorvane::platform
