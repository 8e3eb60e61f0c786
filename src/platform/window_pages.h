#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "command/page_windows.h"

namespace quorvane::platform {

// What the load guard and the watchdog need of a host with real windows. Called from worker
// threads; an implementation carries each question to its event loop and waits for the answer.
class WindowPages {
public:
    virtual ~WindowPages() = default;
    // The web view's current address; nullopt when no window has that label, "" when it cannot be read.
    virtual std::optional<std::string> current_address(std::string_view label) = 0;
    // False when the window is gone or the request could not be made.
    virtual bool navigate(std::string_view label, const std::string& address) = 0;
    // nullopt when the question could not be answered.
    virtual std::optional<bool> is_visible(std::string_view label) = 0;
    virtual std::optional<bool> is_focused(std::string_view label) = 0;
    // Further page windows, for hosts that can build them; see command::PageWindowHost.
    virtual bool raise(std::string_view) { return false; }
    virtual std::expected<void, std::string> open_page(const command::PageWindowRequest&) {
        return std::unexpected(std::string("this host opens no further windows"));
    }
};

}  // namespace quorvane::platform
