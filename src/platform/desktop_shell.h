#pragma once
// What the desktop integration needs of a host: the main window's badge, the global shortcut, the
// clipboard, notifications, tray icons, file and message dialogs. The window host does each on the
// desktop; the hosts without a window keep them in the process, so tests can read them back. Every
// call arrives on the host's event-loop thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command/call.h"
#include "platform/hotkey.h"

namespace quorvane::platform {

struct IconImage {
    int width = 0;
    int height = 0;
    std::string rgba;  // width * height * 4 bytes, rows top to bottom
};

// 8-bit RGBA, 4 bytes a pixel, rows top to bottom with nothing between them.
struct ClipboardImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rgba;
};

struct TrayMenuItem {
    std::string id;
    std::string text;
};

struct TrayIcon {
    std::string id;
    std::optional<std::string> tooltip;
    std::vector<TrayMenuItem> menu;
    IconImage icon;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot: "png"
};

enum class FileDialogKind { open_file,
                            open_folder,
                            save };

struct FileDialog {
    FileDialogKind kind = FileDialogKind::open_file;
    bool multiple = false;  // open only
    std::string title;      // empty: the desktop's own
    std::vector<FileFilter> filters;
    // A folder to start in, or a file: for save its name is proposed, for open it is selected.
    std::optional<std::string> default_path;
};

enum class MessageKind { info,
                         warning,
                         error };

// A message with one button, which only closes it.
struct MessageDialog {
    std::string message;
    std::string title;  // empty: the product's name
    MessageKind kind = MessageKind::info;
    std::string ok_label;  // empty: the desktop's own "OK"
};
using MessageClosedReply = std::function<void(const std::expected<void, std::string>&)>;

// The chosen paths, or nullopt when the user cancelled.
using FileChoice = std::expected<std::optional<std::vector<std::string>>, std::string>;
using FileChoiceReply = std::function<void(const FileChoice&)>;

class DesktopShell {
public:
    virtual ~DesktopShell() = default;

    // Marks the main window while `count` is above 0 and clears the mark at 0. Without a main
    // window nothing happens. The error is the shell's own text.
    virtual command::Result set_taskbar_badge(std::uint32_t count) = 0;

    // Drops the shortcut registered before, if any.
    virtual void unregister_hotkeys() = 0;
    // Registers the one system-wide shortcut, whose presses toggle the main window. The error is
    // the cause alone, e.g. "HotKey already registered: Control+Alt+T".
    virtual std::expected<void, std::string> register_hotkey(const Hotkey& hotkey) = 0;

    // The clipboard's text, "" when it holds none.
    virtual std::expected<std::string, std::string> read_clipboard_text() = 0;
    virtual std::expected<void, std::string> write_clipboard_text(const std::string& text) = 0;
    // The clipboard's image; nullopt when it holds none or cannot be read. Unlike the calls above
    // it may come from any thread: the host carries it to its event loop and waits. A host without
    // a desktop clipboard never has an image.
    virtual std::optional<ClipboardImage> read_clipboard_image() { return std::nullopt; }

    // A desktop notification; `window` is the caller.
    virtual std::expected<void, std::string> notify(const std::string& window, const std::string& title,
                                                    const std::string& body) = 0;

    // Creates or updates the tray icon `icon.id`, or removes it. A click on a menu item reaches
    // the page as "tray-menu-click" {id, itemId} on the window "main".
    virtual void show_tray_icon(const TrayIcon& icon) = 0;
    virtual void remove_tray_icon(const std::string& id) = 0;
    // Whether the desktop has a tray host to show the icons in now. Without one an icon is never
    // seen, so a window hidden to the tray could not be brought back.
    virtual bool tray_host_present() const = 0;

    // Shows a file dialog over the window `window` and answers once the user has chosen, on the
    // host's event loop; the call itself returns at once. A host without a desktop to show it on
    // answers the error below.
    virtual void choose_files(const std::string& window, const FileDialog& dialog, FileChoiceReply reply) {
        (void)window;
        (void)dialog;
        reply(std::unexpected(std::string(no_file_dialog_text)));
    }
    static constexpr const char* no_file_dialog_text = "no file dialog without a desktop";

    // Shows a message over the window `window` and answers once the user has closed it, as
    // `choose_files` does.
    virtual void show_message(const std::string& window, const MessageDialog& dialog, MessageClosedReply reply) {
        (void)window;
        (void)dialog;
        reply(std::unexpected(std::string(no_message_dialog_text)));
    }
    static constexpr const char* no_message_dialog_text = "no message dialog without a desktop";

    // The tray icons as the page last set them, by id.
    std::map<std::string, TrayIcon>& tray_icons() { return tray_icons_; }

private:
    std::map<std::string, TrayIcon> tray_icons_;
};

}  // namespace quorvane::platform
