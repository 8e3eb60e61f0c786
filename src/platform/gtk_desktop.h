#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop_shell.h"
#include "util/event_sink.h"

typedef struct _GtkWindow GtkWindow;

namespace quorvane::platform {

// The desktop of the window host, on the GTK main thread: the badge drawn into the main window's
// icon and counted on the dock, the shortcut grabbed on the X11 root window, the GTK clipboard,
// libnotify notifications, AppIndicator tray icons and the native file and message dialogs.
class GtkDesktop final : public DesktopShell {
public:
    // `find_window` finds a window by its label (null when there is none); `on_hotkey` runs on each
    // press of the registered shortcut, never on the key's auto-repeat.
    GtkDesktop(EventSink& events, std::function<GtkWindow*(const std::string&)> find_window, std::function<void()> on_hotkey);
    ~GtkDesktop() override;
    GtkDesktop(const GtkDesktop&) = delete;
    GtkDesktop& operator=(const GtkDesktop&) = delete;

    // The icon every new window starts with.
    void give_window_icon(GtkWindow* window);

    command::Result set_taskbar_badge(std::uint32_t count) override;
    void unregister_hotkeys() override;
    std::expected<void, std::string> register_hotkey(const Hotkey& hotkey) override;
    std::expected<std::string, std::string> read_clipboard_text() override;
    std::expected<void, std::string> write_clipboard_text(const std::string& text) override;
    std::optional<ClipboardImage> read_clipboard_image() override;
    std::expected<void, std::string> notify(const std::string& window, const std::string& title,
                                            const std::string& body) override;
    void show_tray_icon(const TrayIcon& icon) override;
    void remove_tray_icon(const std::string& id) override;
    bool tray_host_present() const override { return tray_host_present_; }
    // The dialogs are asynchronous: the reply arrives through the main loop later, so no command is
    // dispatched from inside a nested loop of the dialog while the caller is still on the stack.
    void choose_files(const std::string& window, const FileDialog& dialog, FileChoiceReply reply) override;
    void show_message(const std::string& window, const MessageDialog& dialog, MessageClosedReply reply) override;

    // From the X11 hooks: a press of the grabbed shortcut, and any key's release.
    void hotkey_pressed();
    void key_released(unsigned keycode);

    struct Tray;
    struct Grab;

private:
    EventSink& events_;
    std::function<GtkWindow*(const std::string&)> find_window_;
    std::function<void()> on_hotkey_;
    std::unique_ptr<Grab> grab_;
    std::map<std::string, std::unique_ptr<Tray>> trays_;
    bool notify_ready_ = false;
    unsigned tray_watch_ = 0;         // the session-bus watch of the status-notifier name
    bool tray_host_present_ = false;  // set by that watch, on the main loop
};

}  // namespace quorvane::platform
