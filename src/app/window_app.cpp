/*
 * Connects the desktop window host's callbacks to the application's commands, assets and sessions.
 * start builds the command table and the shared state that later callbacks dereference unchecked,
 * so it must run before page requests, the main window's destruction and quitting. Page files, the
 * security policy, the data folder and the global shortcut do not depend on that state.
 */
#include "app/window_app.h"

#include "app/load_guard.h"
#include "app/page_assets.h"
#include "app/page_request.h"
#include "app/setup.h"
#include "app/window_events.h"

namespace quorvane::app {
namespace {

// Every page window but the main one gets its load guard as soon as it is built.
class GuardedPageWindows final : public command::PageWindowHost {
public:
    GuardedPageWindows(command::AppContext& app, platform::WindowPages& pages) : app_(app), pages_(pages) {}

    bool raise(std::string_view label) override { return pages_.raise(label); }

    std::expected<void, std::string> open(const command::PageWindowRequest& wanted) override {
        auto opened = pages_.open_page(wanted);
        // The guard starts only for a window that did open; a failure goes back to the caller
        // untouched.
        if (opened) start_load_guard(app_, pages_, wanted.label);
        return opened;
    }

private:
    command::AppContext& app_;
    platform::WindowPages& pages_;
};

}  // namespace

std::optional<platform::PageFile> WindowApp::page_file(std::string_view path) {
    // An unknown path gives nullopt. Otherwise the content type and the HTML flag come from the
    // resolved asset's path, not from the requested one.
    const EmbeddedAsset* asset = resolve_page_asset(path);
    if (!asset) return std::nullopt;
    return platform::PageFile{asset->bytes, content_type_for(asset->path), asset->path.ends_with(".html")};
}

std::string WindowApp::page_security_policy() { return app::page_security_policy(); }

std::filesystem::path WindowApp::web_data_folder() { return local_data_dir() / "webview"; }

command::AppContext& WindowApp::start(command::Runtime& runtime, EventSink& events, WindowControl& windows,
                                      platform::WindowPages& pages, platform::DesktopShell& desktop) {
    // The table comes first because the setup hook on the next line takes it.
    commands_.emplace(&desktop);
    app_.emplace(run_setup_hook(runtime, events, windows, *commands_));
    // This object keeps a reference to the state inside app_, so it is built after it. Being
    // declared last in the class, it is also destroyed before it.
    page_windows_ = std::make_unique<GuardedPageWindows>(*app_, pages);
    // The shared state holds a plain pointer; ownership stays with page_windows_.
    app_->page_windows = page_windows_.get();
    start_load_guard(*app_, pages, "main");
    start_startup_watchdog(*app_, windows, pages);
    // The callback may be empty. It runs last, when the page windows, load guard and watchdog are
    // already set up.
    if (on_started_) on_started_(*app_);
    return *app_;
}

void WindowApp::page_request(command::Request request, platform::WindowPlugin& windows) {
    answer_page_request(*app_, *commands_, std::move(request), windows);
}

void WindowApp::global_shortcut(WindowControl& windows, platform::WindowPages& pages) {
    on_global_shortcut(windows, pages);
}

void WindowApp::main_window_destroyed() { on_main_window_destroyed(*app_); }

void WindowApp::quitting() { end_sessions_before_exit(*app_, *commands_->sessions()); }

}  // namespace quorvane::app
