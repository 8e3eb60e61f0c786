#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "app/commands.h"
#include "platform/window_host.h"

namespace quorvane::app {

// The application's side of the desktop window host: the embedded page, the shared state, the
// load guard and watchdog, and what the windows' lives mean for the sessions.
class WindowApp final : public platform::WindowHostApp {
public:
    // `on_started` runs once the shared state exists, before the event loop starts.
    explicit WindowApp(std::function<void(command::AppContext&)> on_started) : on_started_(std::move(on_started)) {}

    std::optional<platform::PageFile> page_file(std::string_view path) override;
    std::string page_security_policy() override;
    std::filesystem::path web_data_folder() override;
    command::AppContext& start(command::Runtime& runtime, EventSink& events, WindowControl& windows,
                               platform::WindowPages& pages, platform::DesktopShell& desktop) override;
    void page_request(command::Request request, platform::WindowPlugin& windows) override;
    void global_shortcut(WindowControl& windows, platform::WindowPages& pages) override;
    void main_window_destroyed() override;
    void quitting() override;

private:
    std::function<void(command::AppContext&)> on_started_;
    std::optional<command::AppContext> app_;
    std::optional<CommandTable> commands_;
    std::unique_ptr<command::PageWindowHost> page_windows_;
};

}  // namespace quorvane::app
