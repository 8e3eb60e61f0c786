/*
 * Implements the desktop shell on GTK, with keybinder for the shortcut, AppIndicator for tray
 * icons and libnotify for notifications. Requests come in on the main loop and name windows by
 * label, which `find_window_` resolves; only `read_clipboard_image` may be called from other
 * threads and carries itself over. Events flow back the other way: a shortcut press runs
 * `on_hotkey_`, and a tray menu click goes to `events_`. Callbacks registered with GLib, GDK and
 * keybinder hold a bare `this`, so the destructor withdraws them before the object goes.
 */
#include "platform/gtk_desktop.h"

#include <X11/Xlib.h>
#include <unistd.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>

#include <chrono>
#include <future>
#include <string>

#include "command/identity.h"
#include "platform/app_icon.h"
#include "platform/badge_image.h"
#include "platform/clipboard_pixels.h"
#include "platform/desktop_services.h"
#include "platform/file_dialog.h"
#include "platform/message_dialog.h"
#include "util/runtime_dir.h"

namespace quorvane::platform {
namespace {

// `g_bytes_new` copies the pixels, so `rgba` may be a temporary. The pixbuf keeps its own
// reference to the copy, and the caller owns the pixbuf.
GdkPixbuf* pixbuf_of(const std::string& rgba, int width, int height) {
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

GdkPixbuf* pixbuf_of(const IconImage& image) { return pixbuf_of(image.rgba, image.width, image.height); }

// The application's icon with the orange dot over its lower right quarter, where a taskbar
// overlay sits.
GdkPixbuf* badged_icon() {
    GdkPixbuf* plain = pixbuf_of(app_icon());
    // The dot is drawn into a copy, which leaves the pixels behind `plain` as they are.
    GdkPixbuf* icon = gdk_pixbuf_copy(plain);
    g_object_unref(plain);
    auto dot_rgba = badge_image();
    GdkPixbuf* dot = pixbuf_of(std::string(reinterpret_cast<const char*>(dot_rgba.data()), dot_rgba.size()),
                               badge_size_px, badge_size_px);
    int w = gdk_pixbuf_get_width(icon), h = gdk_pixbuf_get_height(icon);
    double scale = (w / 2.0) / badge_size_px;
    // The target rectangle is the quarter from the middle to the far edge. At a width of 65 it
    // starts at 32 and is 65 - 32 = 33 wide, so an odd size leaves no uncovered column. The
    // offsets place the dot's origin at the icon's centre.
    gdk_pixbuf_composite(dot, icon, w / 2, h / 2, w - w / 2, h - h / 2, w / 2.0, h / 2.0, scale, scale,
                         GDK_INTERP_BILINEAR, 255);
    g_object_unref(dot);
    return icon;
}

// Modifiers come in a fixed order, so the same shortcut reads the same in each error.
std::string hotkey_description(const Hotkey& hotkey) {
    std::string text;
    if (hotkey.control) text += "Control+";
    if (hotkey.alt) text += "Alt+";
    if (hotkey.shift) text += "Shift+";
    if (hotkey.super) text += "Super+";
    return text + hotkey.key;
}

// Frees `error` after copying its message, so callers must not touch it again; a null error gives
// the fallback.
std::string error_text(GError* error, const char* fallback) {
    std::string text = error && error->message ? error->message : fallback;
    if (error) g_error_free(error);
    return text;
}

}  // namespace

// The one shortcut in force. The accelerator is kept because keybinder unbinds by that string, and
// the keycode because the release is seen as a raw X event.
struct GtkDesktop::Grab {
    std::string accelerator;
    KeyCode keycode = 0;
    bool held = false;  // pressed and not yet released: what auto-repeat sends again is ignored
};

struct GtkDesktop::Tray {
    std::string id;
    AppIndicator* indicator = nullptr;
    // A reference of our own: the indicator drops its one when handed the next menu or when it
    // goes, and the menu must outlive both until we destroy it.
    GtkWidget* menu = nullptr;
    std::string icon_file;  // the PNG the indicator shows, removed with the icon or when replaced

    ~Tray() {
        // The indicator goes first, as it still refers to the menu and the icon file released
        // after it.
        if (indicator) g_object_unref(indicator);
        release_menu(menu);
        if (!icon_file.empty()) ::unlink(icon_file.c_str());
    }

    static void release_menu(GtkWidget* menu) {
        if (!menu) return;
        // Destroying the menu also destroys its entries, and with them the `MenuClick` each
        // handler owns; the unref then gives up the reference taken in `show_tray_icon`.
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    }
};

namespace {

// What a menu entry needs to report a click. The ids are copies, since the `TrayIcon` they came
// from may be gone by then; the sink is borrowed and must outlive the menu.
struct MenuClick {
    EventSink* events;
    std::string tray_id;
    std::string item_id;
};

// Shared by icon files and indicator ids. A first icon that saves well takes 1 for its file and 2
// for its indicator.
unsigned next_icon_number = 0;  // main thread only

void on_hotkey_press(const char*, void* data) { static_cast<GtkDesktop*>(data)->hotkey_pressed(); }

// Tray icons reach the desktop through a status-notifier watcher; desktops without one (stock
// GNOME, many Wayland sessions) show no icon at all.
constexpr const char* status_notifier_watcher = "org.kde.StatusNotifierWatcher";

// Keybinder reports presses alone, so releases are picked from the root window's raw events. The
// event is passed on in any case, as other handlers need it too.
GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* event = reinterpret_cast<XEvent*>(xevent);
    if (event->type == KeyRelease) static_cast<GtkDesktop*>(data)->key_released(event->xkey.keycode);
    return GDK_FILTER_CONTINUE;
}

// AppIndicator takes icons by name from a folder; each change gets a new name so that hosts that
// cache icons by name show the new one.
std::optional<std::string> write_tray_icon(const IconImage& image) {
    auto folder = util::private_runtime_dir();
    if (!folder) return std::nullopt;
    std::filesystem::path dir = *folder / "tray";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string name = "tray-icon-" + std::to_string(::getpid()) + "-" + std::to_string(++next_icon_number);
    GdkPixbuf* pixbuf = pixbuf_of(image);
    gboolean saved = gdk_pixbuf_save(pixbuf, (dir / (name + ".png")).c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    if (!saved) return std::nullopt;
    // The path is returned without ".png": the indicator wants the bare name, and `show_tray_icon`
    // adds the extension back for the file it later removes.
    return (dir / name).string();
}

}  // namespace

GtkDesktop::GtkDesktop(EventSink& events, std::function<GtkWindow*(const std::string&)> find_window,
                       std::function<void()> on_hotkey)
    : events_(events), find_window_(std::move(find_window)), on_hotkey_(std::move(on_hotkey)) {
    // Without a session bus there is no tray host, and watching would start a bus.
    if (session_bus_running()) {
        // The watch reports the current state once the main loop runs and each change after that,
        // so a tray host that starts or quits later is noticed.
        tray_watch_ = g_bus_watch_name(
            G_BUS_TYPE_SESSION, status_notifier_watcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
            +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
                static_cast<GtkDesktop*>(self)->tray_host_present_ = true;
            },
            +[](GDBusConnection*, const gchar*, gpointer self) {
                static_cast<GtkDesktop*>(self)->tray_host_present_ = false;
            },
            this, nullptr);
    }
    // Keybinder and the root window filter work on X11 alone; under Wayland neither is set up, and
    // `register_hotkey` answers with an error.
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        keybinder_init();
        gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, this);
    }
}

GtkDesktop::~GtkDesktop() {
    if (tray_watch_ != 0) g_bus_unwatch_name(tray_watch_);
    unregister_hotkeys();
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        // GDK finds a filter by its function and data together, so both must be the same as in the
        // constructor.
        gdk_window_remove_filter(gdk_get_default_root_window(), on_root_event, this);
    }
    trays_.clear();
    if (notify_ready_) notify_uninit();
}

void GtkDesktop::give_window_icon(GtkWindow* window) {
    GdkPixbuf* icon = pixbuf_of(app_icon());
    gtk_window_set_icon(window, icon);
    // The window holds its own reference to the icon.
    g_object_unref(icon);
}

void GtkDesktop::choose_files(const std::string& window, const FileDialog& dialog, FileChoiceReply reply) {
    show_file_dialog(find_window_(window), dialog, std::move(reply));
}

void GtkDesktop::show_message(const std::string& window, const MessageDialog& dialog, MessageClosedReply reply) {
    show_message_dialog(find_window_(window), dialog, std::move(reply));
}

command::Result GtkDesktop::set_taskbar_badge(std::uint32_t count) {
    GtkWindow* window = find_window_("main");
    // No main window is a success, and the dock's count is left alone too.
    if (!window) return Json(nullptr);
    GdkPixbuf* icon = count == 0 ? pixbuf_of(app_icon()) : badged_icon();
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
    // The window icon shows only that something waits; the number itself goes to the dock, where 0
    // clears it.
    send_launcher_count(std::string(command::app_identifier) + ".desktop", count);
    return Json(nullptr);
}

void GtkDesktop::unregister_hotkeys() {
    if (!grab_) return;
    keybinder_unbind_all(grab_->accelerator.c_str());
    grab_.reset();
}

// Checks everything that can fail before storing the grab, so a failure leaves `grab_` unchanged.
// There is room for one shortcut: call `unregister_hotkeys` first, because the accelerator needed
// for unbinding the old one is replaced here.
std::expected<void, std::string> GtkDesktop::register_hotkey(const Hotkey& hotkey) {
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display) || !keybinder_supported()) {
        return std::unexpected(std::string(
            "Unable to register hotkey: system-wide shortcuts need an X11 session; this session gives none to applications"));
    }
    auto grab = std::make_unique<Grab>();
    grab->accelerator = hotkey_accelerator(hotkey);
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(grab->accelerator.c_str(), &keyval, &modifiers);
    // The keycode is looked up before binding. A key that does not parse or is not on this
    // keyboard leaves it 0 and is refused, since its release could not be recognised.
    if (keyval != 0) grab->keycode = XKeysymToKeycode(GDK_DISPLAY_XDISPLAY(display), keyval);
    if (grab->keycode == 0) return std::unexpected("Unable to register hotkey: Unknown VKCode for " + hotkey.key);
    if (!keybinder_bind(grab->accelerator.c_str(), on_hotkey_press, this)) {
        return std::unexpected("HotKey already registered: " + hotkey_description(hotkey));
    }
    grab_ = std::move(grab);
    return {};
}

// Holding the keys down toggles the window once: the first press sets `held`, repeats return
// early, and `key_released` opens the way for the next press. `held` is set before the callback,
// so a press that arrives while it runs is ignored as well.
void GtkDesktop::hotkey_pressed() {
    if (!grab_ || grab_->held) return;
    grab_->held = true;
    on_hotkey_();
}

void GtkDesktop::key_released(unsigned keycode) {
    // Only the main key counts: letting go of Control while the key stays down does not end the
    // press.
    if (grab_ && grab_->keycode == keycode) grab_->held = false;
}

std::expected<std::string, std::string> GtkDesktop::read_clipboard_text() {
    // Waits in a nested main loop, so other events can be handled before this returns. Null means
    // no text and becomes an empty string, not an error.
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

namespace {

// Main loop only: waiting for the owner's answer runs a nested loop.
std::optional<ClipboardImage> clipboard_image_now() {
    GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (!pixbuf) return std::nullopt;
    std::optional<ClipboardImage> image;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // Other pixel layouts fall through and leave the image empty, as `tight_rgba` reads 8-bit
    // samples in 3 or 4 channels.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && (channels == 3 || channels == 4)) {
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        image = ClipboardImage{std::uint32_t(width), std::uint32_t(height),
                               tight_rgba(gdk_pixbuf_read_pixels(pixbuf), width, height, gdk_pixbuf_get_rowstride(pixbuf), channels)};
    }
    g_object_unref(pixbuf);
    return image;
}

}  // namespace

std::optional<ClipboardImage> GtkDesktop::read_clipboard_image() {
    // The loop's own thread must read directly: blocking on the future would stop the very loop
    // that has to fulfil it.
    if (g_main_context_is_owner(g_main_context_default())) return clipboard_image_now();
    // Shared between the waiting thread and the queued call. The waiter may give up first, and the
    // promise must still be there when the call sets its value.
    auto answer = std::make_shared<std::promise<std::optional<ClipboardImage>>>();
    auto future = answer->get_future();
    // GLib passes a single pointer, so the shared pointer is boxed on the heap; the destroy
    // callback deletes the box after the call has run or when the source is dropped.
    auto* boxed = new std::shared_ptr<std::promise<std::optional<ClipboardImage>>>(answer);
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::shared_ptr<std::promise<std::optional<ClipboardImage>>>*>(data))->set_value(clipboard_image_now());
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::shared_ptr<std::promise<std::optional<ClipboardImage>>>*>(data); });
    // A clipboard owner that never answers, or a loop that has ended, is no image.
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return future.get();
}

std::expected<void, std::string> GtkDesktop::write_clipboard_text(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // GTK keeps its own copy, so `text` need not outlive the call.
    gtk_clipboard_set_text(clipboard, text.c_str(), gint(text.size()));
    return {};
}

std::expected<void, std::string> GtkDesktop::notify(const std::string&, const std::string& title,
                                                    const std::string& body) {
    // libnotify is started at the first notification; if that fails, the next call tries again.
    if (!notify_ready_ && session_bus_running()) notify_ready_ = notify_init(std::string(command::product_name).c_str());
    if (!notify_ready_) return std::unexpected(std::string("the notification service cannot be reached"));
    NotifyNotification* note = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    GError* error = nullptr;
    gboolean shown = notify_notification_show(note, &error);
    g_object_unref(note);
    if (!shown) return std::unexpected(error_text(error, "the notification service refused the notification"));
    return {};
}

void GtkDesktop::show_tray_icon(const TrayIcon& icon) {
    // An indicator speaks only over the session bus, and would start one where none runs.
    if (!session_bus_running()) return;
    // Creates an empty slot for a new id, which is how the code below tells a new icon from an
    // update.
    auto& slot = trays_[icon.id];
    auto icon_path = write_tray_icon(icon.icon);
    // If the picture cannot be written, a new indicator starts with a stock theme icon, while an
    // existing one keeps the picture it has.
    std::string name = icon_path ? std::filesystem::path(*icon_path).filename().string() : "utilities-terminal";
    if (!slot) {
        slot = std::make_unique<Tray>();
        slot->id = icon.id;
        std::string indicator_id = "quorvane-" + std::to_string(::getpid()) + "-" + std::to_string(++next_icon_number);
        slot->indicator = app_indicator_new(indicator_id.c_str(), name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        app_indicator_set_status(slot->indicator, APP_INDICATOR_STATUS_ACTIVE);
    }
    if (icon_path) {
        // The folder is set before the name, because the name is looked up in it.
        app_indicator_set_icon_theme_path(slot->indicator, std::filesystem::path(*icon_path).parent_path().c_str());
        app_indicator_set_icon_full(slot->indicator, name.c_str(), icon.tooltip.value_or("").c_str());
        // The old file is removed only after the indicator has been pointed at the new one.
        if (!slot->icon_file.empty()) ::unlink(slot->icon_file.c_str());
        slot->icon_file = *icon_path + ".png";
    }
    // Hosts that show a text beside or over the icon take the title; the tooltip stands there.
    app_indicator_set_title(slot->indicator, icon.tooltip.value_or(std::string(command::product_name)).c_str());
    GtkWidget* menu = gtk_menu_new();
    // Turns the floating reference into our own, which `release_menu` gives back.
    g_object_ref_sink(menu);
    for (const auto& item : icon.menu) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        auto* click = new MenuClick{&events_, icon.id, item.id};
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                auto* c = static_cast<MenuClick*>(data);
                c->events->emit("main", "tray-menu-click", Json{{"id", c->tray_id}, {"itemId", c->item_id}});
            }),
            click, [](gpointer data, GClosure*) { delete static_cast<MenuClick*>(data); }, GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(slot->indicator, GTK_MENU(menu));
    // The old menu is released only once the indicator has the new one, so it never points at a
    // destroyed menu.
    Tray::release_menu(std::exchange(slot->menu, menu));
}

void GtkDesktop::remove_tray_icon(const std::string& id) {
    auto it = trays_.find(id);
    if (it == trays_.end()) return;
    // Hides the icon before erasing the slot, whose destructor drops the indicator, menu and file.
    // An unknown id has already returned above.
    app_indicator_set_status(it->second->indicator, APP_INDICATOR_STATUS_PASSIVE);
    trays_.erase(it);
}

}  // namespace quorvane::platform
