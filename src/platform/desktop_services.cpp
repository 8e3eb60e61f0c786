#include "platform/desktop_services.h"

#include <gio/gio.h>

#include <filesystem>

namespace quorvane::platform {
namespace {

// Bounds how long `show_in_file_manager` blocks on a file manager that does not answer before it
// falls back.
constexpr int bus_call_timeout_ms = 3000;

// Takes ownership of `error`: its message is copied before the error that holds it is freed.
std::unexpected<std::string> failure(GError* error, const char* fallback) {
    std::string text = error && error->message ? error->message : fallback;
    if (error) g_error_free(error);
    return std::unexpected(std::move(text));
}

std::string file_uri(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    std::string text = uri ? uri : "";
    g_free(uri);
    g_object_unref(file);
    return text;
}

// The caller gets a reference to release, or null.
GDBusConnection* session_bus() { return session_bus_running() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr; }

// The folder that holds the item, or the closest one above it that exists: the item need not exist,
// and a handler asked to open a missing folder fails.
std::string nearest_existing_folder(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    while (folder.has_relative_path() && !std::filesystem::is_directory(folder, error)) folder = folder.parent_path();
    // For "/a/gone/x" where only "/a" exists, the walk goes from "/a/gone" to "/a"; it ends at "/"
    // at the latest. A bare name has no parent and comes back unchanged.
    return folder.empty() ? path : folder.string();
}

}  // namespace

bool session_bus_running() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // An empty variable counts as unset, and a failed lookup of the socket answers no instead of
    // throwing.
    return (address && *address) ||
           (runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error));
}

// GIO and libdbus both refuse an address of an unknown kind without trying any other way.
constexpr const char* unreachable_bus_address = "disabled:";

NoSessionBusStandIn::NoSessionBusStandIn() {
    if (session_bus_running()) return;
    set_ = g_setenv("DBUS_SESSION_BUS_ADDRESS", unreachable_bus_address, TRUE);
}

NoSessionBusStandIn::~NoSessionBusStandIn() {
    // There is no earlier address to put back: the constructor sets one only where the variable
    // was unset or empty.
    if (set_) g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

std::expected<void, std::string> move_to_trash(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    gboolean moved = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (!moved) return failure(error, "the trash refused the item");
    return {};
}

std::expected<void, std::string> open_uri_with_default(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return failure(error, "no handler");
    return {};
}

std::expected<void, std::string> open_path_with_default(const std::string& path) {
    return open_uri_with_default(file_uri(path));
}

std::expected<void, std::string> show_in_file_manager(const std::string& path) {
    GDBusConnection* bus = session_bus();
    if (bus) {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&uris, "s", file_uri(path).c_str());
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, bus_call_timeout_ms,
            nullptr, nullptr);
        g_object_unref(bus);
        // A null reply covers errors and the timeout alike; the cause is dropped because the
        // folder below is opened instead.
        if (reply) {
            g_variant_unref(reply);
            return {};
        }
    }
    return open_path_with_default(nearest_existing_folder(path));
}

void send_launcher_count(const std::string& desktop_id, unsigned count) {
    GDBusConnection* bus = session_bus();
    if (!bus) return;
    std::string app_uri = "application://" + desktop_id;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    g_dbus_connection_emit_signal(bus, nullptr, "/app/quorvane/LauncherEntry", "com.canonical.Unity.LauncherEntry",
                                  "Update", g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
    // Emitting only queues the signal; the flush sends it out before our reference to the
    // connection goes.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
}

}  // namespace quorvane::platform
