#pragma once
#include "platform/desktop_shell.h"
#include "util/event_sink.h"

namespace quorvane::app {

// The desktop of the hosts without a window (--stdio, --serve): a clipboard of the process's own,
// tray icons kept only as state, notifications shown to the page as the event "notification-shown"
// {title, body}. There is no main window to mark, so the badge does nothing, and no display to
// grab a shortcut on, so registering one fails.
class HeadlessDesktop final : public platform::DesktopShell {
public:
    explicit HeadlessDesktop(EventSink& events) : events_(events) {}

    command::Result set_taskbar_badge(std::uint32_t) override { return Json(nullptr); }
    void unregister_hotkeys() override {}
    std::expected<void, std::string> register_hotkey(const platform::Hotkey& hotkey) override;
    std::expected<std::string, std::string> read_clipboard_text() override { return clipboard_; }
    std::expected<void, std::string> write_clipboard_text(const std::string& text) override;
    std::expected<void, std::string> notify(const std::string& window, const std::string& title,
                                            const std::string& body) override;
    void show_tray_icon(const platform::TrayIcon&) override {}
    void remove_tray_icon(const std::string&) override {}
    // The icons live in the process, where the page and the tests read them back: that is the tray.
    bool tray_host_present() const override { return true; }

private:
    EventSink& events_;
    std::string clipboard_;
};

}  // namespace quorvane::app
