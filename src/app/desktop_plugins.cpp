/*
 * Serves the page's desktop calls by checking their JSON arguments and handing them to the desktop
 * shell or the platform's openers. Calls with an immediate result go through
 * desktop_plugin_command, which picks a handler by plugin name; dialogs go through
 * dialog_plugin_command, which answers through a reply once the user is done. The read_ helpers
 * turn JSON into platform types, and their errors are phrases that needs() completes. Tray calls
 * share the shell's map of icons, which keeps each icon's state between calls.
 */
#include "app/desktop_plugins.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/load_guard.h"
#include "command/identity.h"
#include "platform/app_icon.h"
#include "platform/desktop_services.h"
#include "util/base64.h"
#include "util/home_folder.h"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;

// Bounds the memory of one icon: 512 * 512 * 4 is 1,048,576 bytes of pixels at most.
constexpr int max_icon_side_px = 512;

// `what` is a noun phrase that ends the sentence, as in "plugin:tray|new needs a text `id`".
std::unexpected<std::string> needs(std::string_view plugin, std::string_view command, std::string_view what) {
    return std::unexpected("plugin:" + std::string(plugin) + "|" + std::string(command) + " needs " + std::string(what));
}

// Null means the key is absent or `args` is no object; a key holding JSON null gives a pointer to
// that null, and callers rely on the difference. The pointer aims into `args`, so it must not
// outlive it.
const Json* find(const Json& args, const char* key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

// An absent key and a value of the wrong kind look the same here. Callers that must tell them
// apart use find().
std::optional<std::string> text_of(const Json& args, const char* key) {
    const Json* v = find(args, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

Json image_json(const platform::IconImage& image) {
    return Json{{"width", image.width}, {"height", image.height}, {"rgba", util::base64_encode(image.rgba)}};
}

std::expected<platform::IconImage, std::string> read_image(const Json& value) {
    const std::string shape = "an icon {width, height, rgba}";
    if (!value.is_object()) return std::unexpected(shape);
    const Json* w = find(value, "width");
    const Json* h = find(value, "height");
    auto rgba = text_of(value, "rgba");
    // The sides must be JSON integers, so 16.0 is refused where 16 is accepted.
    if (!w || !h || !w->is_number_integer() || !h->is_number_integer() || !rgba) return std::unexpected(shape);
    platform::IconImage image{w->get<int>(), h->get<int>(), {}};
    // The sides are checked before the Base64 text is decoded and before they are multiplied.
    if (image.width < 1 || image.height < 1 || image.width > max_icon_side_px || image.height > max_icon_side_px) {
        return std::unexpected("an icon of 1 to " + std::to_string(max_icon_side_px) + " pixels a side");
    }
    auto bytes = util::base64_decode(*rgba);
    // The pixel data must fit the sides exactly: a 16 by 16 icon needs 16 * 16 * 4 = 1024 bytes,
    // and 1023 or 1025 are refused just like broken Base64.
    if (!bytes || bytes->size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
        return std::unexpected("an icon whose rgba holds width * height * 4 bytes in Base64");
    }
    image.rgba = std::move(*bytes);
    return image;
}

// JSON null is a valid, empty menu. One bad entry refuses the whole menu, so callers never get
// part of a list.
std::expected<std::vector<platform::TrayMenuItem>, std::string> read_menu(const Json& value) {
    std::vector<platform::TrayMenuItem> items;
    if (value.is_null()) return items;
    if (!value.is_array()) return std::unexpected(std::string("a menu [{id, text}]"));
    for (const Json& entry : value) {
        auto id = text_of(entry, "id");
        auto text = text_of(entry, "text");
        if (!id || !text) return std::unexpected(std::string("a menu [{id, text}]"));
        items.push_back({*id, *text});
    }
    return items;
}

// `shown`: a tray host is there to show the icon.
Json tray_json(const platform::TrayIcon& icon, bool shown) {
    // Starts as an array so that an icon without a menu answers [] and not null.
    Json menu = Json::array();
    for (const auto& item : icon.menu) menu.push_back(Json{{"id", item.id}, {"text", item.text}});
    return Json{{"id", icon.id},
                {"tooltip", icon.tooltip ? Json(*icon.tooltip) : Json(nullptr)},
                {"menu", menu},
                {"shown", shown}};
}

command::Result done(const std::expected<void, std::string>& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return Json(nullptr);
}

// In this and the other plugin handlers, nullopt says the command is not one of theirs, while a
// contained error says it was recognised and failed.
std::optional<command::Result> clipboard(platform::DesktopShell& desktop, std::string_view command, const Json& args) {
    if (command == "read_text") {
        auto text = desktop.read_clipboard_text();
        if (!text) return std::unexpected(text.error());
        return Json(*text);
    }
    if (command == "write_text") {
        auto text = text_of(args, "text");
        if (!text) return needs("clipboard-manager", command, "a text `text`");
        return done(desktop.write_clipboard_text(*text));
    }
    return std::nullopt;
}

bool starts_with_lower(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool url_in_opener_scope(std::string_view url) {
    return starts_with_lower(url, "http://") || starts_with_lower(url, "https://") || starts_with_lower(url, "mailto:") ||
           starts_with_lower(url, "tel:");
}

std::optional<command::Result> opener(std::string_view command, const Json& args) {
    if (command == "open_url") {
        auto url = text_of(args, "url");
        if (!url) return needs("opener", command, "a text `url`");
        if (!url_in_opener_scope(*url)) return std::unexpected("Not allowed to open url " + *url);
        return done(platform::open_uri_with_default(*url));
    }
    if (command == "open_path") {
        auto path = text_of(args, "path");
        if (!path) return needs("opener", command, "a text `path`");
        if (!path_in_opener_scope(*path)) return std::unexpected("Not allowed to open path " + *path);
        return done(platform::open_path_with_default(*path));
    }
    if (command == "reveal_item_in_dir") {
        auto path = text_of(args, "path");
        if (!path) return needs("opener", command, "a text `path`");
        return done(platform::show_in_file_manager(*path));
    }
    return std::nullopt;
}

std::optional<command::Result> notification(platform::DesktopShell& desktop, std::string_view command, const Json& args,
                                            const std::string& window) {
    // The desktop's notification service asks no permission of its callers.
    if (command == "is_permission_granted") return Json(true);
    if (command == "request_permission") return Json("granted");
    if (command == "notify") {
        auto title = text_of(args, "title");
        if (!title) return needs("notification", command, "a text `title`");
        // A missing body, or one that is not text, becomes an empty one; the title alone is
        // required.
        return done(desktop.notify(window, *title, text_of(args, "body").value_or("")));
    }
    return std::nullopt;
}

std::optional<command::Result> tray(platform::DesktopShell& desktop, std::string_view command, const Json& args) {
    // A reference to the shell's own map, so the changes below last beyond this call.
    auto& icons = desktop.tray_icons();
    auto id = text_of(args, "id");
    // Tested before the id, so an unknown command yields nullopt and not a complaint about a
    // missing `id`.
    bool served = command == "new" || command == "set_menu" || command == "set_tooltip" || command == "remove_by_id" ||
                  command == "get_by_id";
    if (!served) return std::nullopt;
    if (!id) return needs("tray", command, "a text `id`");
    if (command == "get_by_id") {
        auto it = icons.find(*id);
        return it == icons.end() ? Json(nullptr) : tray_json(it->second, desktop.tray_host_present());
    }
    if (command == "remove_by_id") {
        // The shell is told just when an entry was erased; an unknown id still answers null.
        if (icons.erase(*id)) desktop.remove_tray_icon(*id);
        return Json(nullptr);
    }
    if (command == "new") {
        // A second icon with the same id is refused before anything is read, which leaves the
        // first as it was.
        if (icons.contains(*id)) return std::unexpected("a tray icon with the id " + *id + " exists already");
        // Begins with the defaults: no menu and the application's icon. Here a tooltip that is not
        // text counts as none, whereas set_tooltip refuses it.
        platform::TrayIcon icon{*id, text_of(args, "tooltip"), {}, platform::app_icon()};
        if (const Json* menu = find(args, "menu")) {
            auto items = read_menu(*menu);
            if (!items) return needs("tray", command, items.error());
            icon.menu = std::move(*items);
        }
        if (const Json* image = find(args, "icon"); image && !image->is_null()) {
            auto read = read_image(*image);
            if (!read) return needs("tray", command, read.error());
            icon.icon = std::move(*read);
        }
        // The entry is stored after all arguments have been read, so a refused call leaves no
        // half-made icon in the map. The shell gets the stored entry because the local one has
        // been moved from.
        desktop.show_tray_icon(icons.emplace(*id, std::move(icon)).first->second);
        return Json(*id);
    }
    // Just set_menu and set_tooltip get this far, and the final else takes whatever is not
    // set_menu. A command added to `served` needs its own branch before this point.
    auto it = icons.find(*id);
    if (it == icons.end()) return std::unexpected("no tray icon with the id " + *id);
    if (command == "set_menu") {
        const Json* menu = find(args, "menu");
        // Null clears the menu, but leaving the key out is an error, so a forgotten argument
        // cannot wipe it.
        if (!menu) return needs("tray", command, "a menu [{id, text}] or null");
        auto items = read_menu(*menu);
        if (!items) return needs("tray", command, items.error());
        it->second.menu = std::move(*items);
    } else {
        const Json* tooltip = find(args, "tooltip");
        if (!tooltip || !(tooltip->is_string() || tooltip->is_null())) return needs("tray", command, "a text `tooltip` or null");
        it->second.tooltip = tooltip->is_string() ? std::optional(tooltip->get<std::string>()) : std::nullopt;
    }
    // The shell is handed the changed entry as a whole, for the menu and the tooltip alike.
    desktop.show_tray_icon(it->second);
    return Json(nullptr);
}

// Null means no filters. A filter needs a name and an array of extensions; the array may be empty,
// but one extension that is not text refuses the whole list.
std::expected<std::vector<platform::FileFilter>, std::string> read_filters(const Json& value) {
    const std::string shape = "filters [{name, extensions}]";
    std::vector<platform::FileFilter> filters;
    if (value.is_null()) return filters;
    if (!value.is_array()) return std::unexpected(shape);
    for (const Json& entry : value) {
        auto name = text_of(entry, "name");
        const Json* extensions = find(entry, "extensions");
        if (!name || !extensions || !extensions->is_array()) return std::unexpected(shape);
        platform::FileFilter filter{*name, {}};
        for (const Json& extension : *extensions) {
            if (!extension.is_string()) return std::unexpected(shape);
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// Absent and null options are the defaults; a value of the wrong kind is refused rather than guessed at.
std::expected<platform::FileDialog, std::string> read_dialog(std::string_view command, const Json& args) {
    platform::FileDialog dialog;
    // Whatever is not "save" starts as open_file; the caller lets just "open" and "save" through.
    dialog.kind = command == "save" ? platform::FileDialogKind::save : platform::FileDialogKind::open_file;
    const Json* options = find(args, "options");
    if (!options || options->is_null()) return dialog;
    if (!options->is_object()) return std::unexpected(std::string("an object `options`"));
    auto flag = [&](const char* key) -> std::expected<bool, std::string> {
        const Json* v = find(*options, key);
        if (!v || v->is_null()) return false;
        if (!v->is_boolean()) return std::unexpected("a true or false `" + std::string(key) + "`");
        return v->get<bool>();
    };
    // The result has two layers: the outer one holds an error for a wrong kind, the inner one is
    // empty when the option is absent or null. That is why the callers test first and unwrap
    // afterwards.
    auto text = [&](const char* key) -> std::expected<std::optional<std::string>, std::string> {
        const Json* v = find(*options, key);
        if (!v || v->is_null()) return std::nullopt;
        if (!v->is_string()) return std::unexpected("a text `" + std::string(key) + "`");
        return v->get<std::string>();
    };
    auto title = text("title");
    if (!title) return std::unexpected(title.error());
    dialog.title = title->value_or("");
    auto default_path = text("defaultPath");
    if (!default_path) return std::unexpected(default_path.error());
    // An empty defaultPath counts as absent and leaves the dialog's own default.
    if (*default_path && !(*default_path)->empty()) dialog.default_path = **default_path;
    if (const Json* filters = find(*options, "filters")) {
        auto read = read_filters(*filters);
        if (!read) return std::unexpected(read.error());
        dialog.filters = std::move(*read);
    }
    // A save dialog ignores `directory` and `multiple`, even when they hold values of the wrong
    // kind.
    if (command == "open") {
        auto directory = flag("directory");
        if (!directory) return std::unexpected(directory.error());
        auto multiple = flag("multiple");
        if (!multiple) return std::unexpected(multiple.error());
        if (*directory) dialog.kind = platform::FileDialogKind::open_folder;
        dialog.multiple = *multiple;
    }
    return dialog;
}

// The page's alert: a text to show, and how. Absent and null options are the defaults.
std::expected<platform::MessageDialog, std::string> read_message(const Json& args) {
    platform::MessageDialog dialog;
    const Json* message = find(args, "message");
    if (!message || !message->is_string()) return std::unexpected(std::string("a text `message`"));
    dialog.message = message->get<std::string>();
    // Pairs each optional key with the field it fills; an absent or null key leaves that field's
    // default.
    for (auto [key, into] : {std::pair{"title", &dialog.title}, std::pair{"okButtonLabel", &dialog.ok_label}}) {
        const Json* v = find(args, key);
        if (!v || v->is_null()) continue;
        if (!v->is_string()) return std::unexpected("a text `" + std::string(key) + "`");
        *into = v->get<std::string>();
    }
    const Json* kind = find(args, "kind");
    if (!kind || kind->is_null()) return dialog;
    // A kind that is not text becomes "", which matches no name below and so ends in the same
    // error as an unknown one.
    const std::string name = kind->is_string() ? kind->get<std::string>() : "";
    if (name == "info") dialog.kind = platform::MessageKind::info;
    else if (name == "warning") dialog.kind = platform::MessageKind::warning;
    else if (name == "error") dialog.kind = platform::MessageKind::error;
    else return std::unexpected(std::string("a `kind` of \"info\", \"warning\" or \"error\""));
    return dialog;
}

void show_message(platform::DesktopShell* desktop, const Json& args, const std::string& window,
                  const command::Reply& reply) {
    // The arguments are checked before the desktop, so a malformed call gets the same error on
    // every host.
    auto dialog = read_message(args);
    if (!dialog) {
        reply(needs("dialog", "message", dialog.error()));
        return;
    }
    if (!desktop) {
        reply(std::unexpected(std::string(platform::DesktopShell::no_message_dialog_text)));
        return;
    }
    // Takes its own copy of `reply`, because the user may close the dialog long after this
    // function has returned.
    auto answer = [reply](const std::expected<void, std::string>& closed) {
        reply(closed ? command::Result(Json(nullptr)) : command::Result(std::unexpected(closed.error())));
    };
    desktop->show_message(window, *dialog, std::move(answer));
}

// Peels a choice in order: failure, then cancelled, then the paths. An empty list counts as
// cancelled, which also keeps front() valid. The single path "/a" answers ["/a"] with `multiple`
// and "/a" without.
command::Result choice_json(const platform::FileChoice& choice, bool multiple) {
    if (!choice) return std::unexpected(choice.error());
    if (!*choice || (*choice)->empty()) return Json(nullptr);
    if (multiple) return Json(**choice);
    return Json((*choice)->front());
}

fs::path config_home() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
    // Without a home folder the path stays absolute but points below /nonexistent.
    return fs::path(util::home_folder().value_or("/nonexistent")) / ".config";
}

}  // namespace

bool path_in_opener_scope(const std::string& path) {
    fs::path candidate(path);
    if (!candidate.is_absolute()) return false;
    std::error_code ec;
    // Resolves links and ".." before comparing, so "/tmp/../etc/x" is judged as "/etc/x". The path
    // need not exist: the part that does is resolved and the rest is normalised as text.
    candidate = fs::weakly_canonical(candidate, ec);
    if (ec) return false;
    // If there is no temporary folder, the call gives an empty path, which the loop skips.
    std::vector<fs::path> roots = {fs::temp_directory_path(ec), config_home() / command::app_identifier, local_data_dir()};
    if (auto home = util::home_folder()) roots.emplace_back(*home);
    for (fs::path root : roots) {
        if (root.empty() || !root.is_absolute()) continue;
        // Each root is resolved as well, or a home folder reached through a link would never match
        // the resolved candidate. A root that fails to resolve is passed over without ending the
        // search.
        root = fs::weakly_canonical(root, ec);
        if (ec) continue;
        auto rel = candidate.lexically_relative(root);
        // Compared by path parts, not by characters: under the root /home/u, "/home/u/a" gives "a"
        // and passes, while "/home/u2/a" gives "../u2/a" and fails. "." is the root itself, which
        // that root does not permit.
        if (!rel.empty() && rel != "." && *rel.begin() != "..") return true;
    }
    return false;
}

// True means the call has been taken on and `reply` is used for its answer, now or later; false
// leaves `reply` untouched.
bool dialog_plugin_command(platform::DesktopShell* desktop, std::string_view command, const Json& args,
                           const std::string& window, const command::Reply& reply) {
    if (command == "message") {
        show_message(desktop, args, window, reply);
        return true;
    }
    if (command != "open" && command != "save") return false;
    auto dialog = read_dialog(command, args);
    if (!dialog) {
        reply(needs("dialog", command, dialog.error()));
        return true;
    }
    if (!desktop) {
        reply(std::unexpected(std::string(platform::DesktopShell::no_file_dialog_text)));
        return true;
    }
    // Copies `reply` and `multiple`, since the parsed dialog is a local that is gone by the time
    // the user chooses.
    auto answer = [reply, multiple = dialog->multiple](const platform::FileChoice& choice) {
        reply(choice_json(choice, multiple));
    };
    desktop->choose_files(window, *dialog, std::move(answer));
    return true;
}

std::optional<command::Result> desktop_plugin_command(platform::DesktopShell* desktop, std::string_view plugin, std::string_view command,
                                                      const Json& args, const std::string& window) {
    // The opener and the app's details come before the null check because they need no shell.
    if (plugin == "opener") return opener(command, args);
    if (plugin == "app" && command == "default_window_icon") return image_json(platform::app_icon());
    if (plugin == "app" && command == "version") return Json(command::product_version);
    if (plugin == "app" && command == "name") return Json(command::product_name);
    if (plugin == "app" && command == "identifier") return Json(command::app_identifier);
    // Without a shell the remaining plugins give the same nullopt as an unknown name, and the
    // handlers below can take the shell by reference.
    if (!desktop) return std::nullopt;
    if (plugin == "clipboard-manager") return clipboard(*desktop, command, args);
    if (plugin == "notification") return notification(*desktop, command, args, window);
    if (plugin == "tray") return tray(*desktop, command, args);
    return std::nullopt;
}

}  // namespace quorvane::app
