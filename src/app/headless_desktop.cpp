#include "app/headless_desktop.h"

namespace quorvane::app {

std::expected<void, std::string> HeadlessDesktop::register_hotkey(const platform::Hotkey&) {
    return std::unexpected(std::string("Unable to register hotkey: this host has no desktop window"));
}

std::expected<void, std::string> HeadlessDesktop::write_clipboard_text(const std::string& text) {
    clipboard_ = text;
    return {};
}

std::expected<void, std::string> HeadlessDesktop::notify(const std::string& window, const std::string& title,
                                                         const std::string& body) {
    events_.emit(window, "notification-shown", Json{{"title", title}, {"body", body}});
    return {};
}

}  // namespace quorvane::app
