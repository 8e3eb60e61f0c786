/*
 * Builds a native GTK file chooser from a `FileDialog` and hands the outcome to a callback.
 * `show_file_dialog` sets the chooser up, ties it to a heap-allocated `OpenDialog` and returns
 * with the dialog on screen. The user's answer later arrives in `on_response`, which reads the
 * paths, frees both objects and then calls the reply. A cancelled or closed dialog gives an empty
 * optional, not an error.
 */
#include "platform/file_dialog.h"

#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

// Lives from the call until the answer; the dialog is ours to release.
struct OpenDialog {
    // Holds the one reference from creation, which `on_response` releases.
    GtkFileChooserNative* chooser;
    FileChoiceReply reply;
};

// GTK's patterns match case-sensitively, so "photo.PNG" would be hidden by a "png" filter.
std::string any_case_pattern(const std::string& extension) {
    // "png" becomes "*.[pP][nN][gG]" and "7z" becomes "*.7[zZ]". A wildcard character inside an
    // extension is bracketed so that it matches itself: "*" turns into "[*]".
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += char(std::tolower(c));
            pattern += char(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            pattern += '[';
            pattern += char(c);
            pattern += ']';
        } else {
            pattern += char(c);
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& wanted : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (const std::string& extension : wanted.extensions) {
            // A lone "*" means any file, so it skips the escaping and also matches names without a
            // dot.
            gtk_file_filter_add_pattern(filter, extension == "*" ? "*" : any_case_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// A folder is started in; a file's folder is started in and, for save, its name proposed; a bare
// name is only proposed.
void start_at(GtkFileChooser* chooser, const FileDialog& dialog) {
    if (!dialog.default_path) return;
    fs::path path(*dialog.default_path);
    std::error_code ec;
    // The `error_code` overloads keep an unreadable or missing path from throwing; it then counts
    // as not there.
    if (path.is_absolute() && fs::is_directory(path, ec)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    if (path.has_parent_path() && path.is_absolute() && fs::is_directory(path.parent_path(), ec)) {
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    }
    // Saving to "/a/new.txt" starts in "/a" with "new.txt" proposed, though the file need not
    // exist. For opening, the file is selected only if it does.
    if (dialog.kind == FileDialogKind::save && path.has_filename()) {
        gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    } else if (path.is_absolute() && fs::exists(path, ec)) {
        gtk_file_chooser_select_filename(chooser, path.c_str());
    }
}

// GTK hands over both the list and its strings, so each string is freed once copied and the list
// after the loop.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item; item = item->next) {
        paths.emplace_back(static_cast<char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(names);
    return paths;
}

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
    auto* open = static_cast<OpenDialog*>(data);
    FileChoice choice = std::nullopt;
    if (response == GTK_RESPONSE_ACCEPT) choice = chosen_paths(GTK_FILE_CHOOSER(native));
    // The reply is moved out and everything released before it runs, so the callback may open
    // another dialog, and nothing of this one is touched after it.
    FileChoiceReply reply = std::move(open->reply);
    g_signal_handlers_disconnect_by_data(native, open);
    g_object_unref(open->chooser);
    delete open;
    reply(choice);
}

GtkFileChooserAction action_of(FileDialogKind kind) {
    switch (kind) {
        case FileDialogKind::open_file: return GTK_FILE_CHOOSER_ACTION_OPEN;
        case FileDialogKind::open_folder: return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        case FileDialogKind::save: return GTK_FILE_CHOOSER_ACTION_SAVE;
    }
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

const char* default_title(FileDialogKind kind) {
    switch (kind) {
        case FileDialogKind::open_file: return "Open";
        case FileDialogKind::open_folder: return "Choose a folder";
        case FileDialogKind::save: return "Save";
    }
    return "Open";
}

}  // namespace

void show_file_dialog(GtkWindow* parent, const FileDialog& dialog, FileChoiceReply reply) {
    const char* title = dialog.title.empty() ? default_title(dialog.kind) : dialog.title.c_str();
    const char* accept = dialog.kind == FileDialogKind::save ? "_Save" : "_Open";
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title, parent, action_of(dialog.kind), accept, "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_local_only(files, TRUE);
    // A save has a single target, so `multiple` is ignored for it.
    gtk_file_chooser_set_select_multiple(files, dialog.multiple && dialog.kind != FileDialogKind::save);
    if (dialog.kind == FileDialogKind::save) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    add_filters(files, dialog.filters);
    start_at(files, dialog);
    // Owned by the signal handler from here on; connecting before the dialog is shown means no
    // answer can be missed.
    auto* open = new OpenDialog{chooser, std::move(reply)};
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), open);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace quorvane::platform
