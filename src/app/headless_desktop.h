#pragma once
#include <deque>

#include "platform/desktop_shell.h"
#include "util/event_sink.h"

namespace quorvane::app {

// The answers the file dialogs of a host without a desktop give, in order, for tests: the JSON
// array in QUORVANE_TEST_DIALOG_ANSWERS, each entry null (cancelled), a path or a list of paths.
// Unset, empty or not such an array: none (an unreadable one is reported on stderr).
std::deque<platform::FileChoice> test_dialog_answers();

// The desktop of the hosts without a window (--stdio, --serve): a clipboard of the process's own,
// tray icons kept only as state, notifications shown to the page as the event "notification-shown"
// {title, body}. There is no main window to mark, so the badge does nothing, and no display to
// grab a shortcut on, so registering one fails. A file dialog takes the next of the answers it was
// given and shows itself as the event "file-dialog-shown" {kind, title, multiple, filters,
// defaultPath} on the calling window; with none left it fails with "no file dialog without a desktop".
// A message, which has no choice to give, shows itself as the event "message-dialog-shown" {kind,
// title, message, okLabel} on the calling window and is closed at once.
class HeadlessDesktop final : public platform::DesktopShell {
public:
    explicit HeadlessDesktop(EventSink& events, std::deque<platform::FileChoice> dialog_answers = test_dialog_answers())
        : events_(events), dialog_answers_(std::move(dialog_answers)) {}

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
    void choose_files(const std::string& window, const platform::FileDialog& dialog,
                      platform::FileChoiceReply reply) override;
    void show_message(const std::string& window, const platform::MessageDialog& dialog,
                      platform::MessageClosedReply reply) override;

private:
    EventSink& events_;
    std::string clipboard_;
    std::deque<platform::FileChoice> dialog_answers_;
};

}  // namespace quorvane::app
