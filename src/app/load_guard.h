#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "command/app_context.h"
#include "platform/window_pages.h"

namespace quorvane::app {

struct LoadGuardTimes {
    std::chrono::milliseconds check_after{12'000};
    std::chrono::milliseconds watch_for{600'000};
    std::chrono::milliseconds probe_every{3'000};
    std::chrono::milliseconds probe_limit{700};
};

// Watches one window: when its page has not called `ui_ready` by the check, it is shown offline.html
// and, for an http or https page, sent back as soon as the page's host answers again.
void start_load_guard(command::AppContext& app, platform::WindowPages& pages, std::string label, LoadGuardTimes times = {});

// "host:port" of an http or https address (80 and 443 when none is given); nothing for any other.
std::optional<std::string> target_host_port(std::string_view address);

// The folder offline.html lives in: $XDG_DATA_HOME (else ~/.local/share) joined with the identifier.
std::filesystem::path local_data_dir();

// Writes offline.html for `target` into `folder` and returns the page's file address.
std::expected<std::string, std::string> write_offline_page(const std::filesystem::path& folder,
                                                           std::string_view target);

// The main window's last resort: shown and focused 5 seconds after start when still hidden.
void start_startup_watchdog(command::AppContext& app, WindowControl& windows, platform::WindowPages& pages,
                            std::chrono::milliseconds after = std::chrono::seconds(5));

}  // namespace quorvane::app
