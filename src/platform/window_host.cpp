#include "platform/window_host.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <expected>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command/identity.h"
#include "command/runtime.h"
#include "platform/caret_blink.h"
#include "platform/desktop_services.h"
#include "platform/gpu_render_node.h"
#include "platform/gtk_desktop.h"
#include "platform/script_feed.h"
#include "procs/procs.h"
#include "util/every_window.h"
#include "util/json_dump.h"
#include "util/json_parse.h"
#include "util/page_path.h"

namespace quorvane::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* scheme = "quorvane";
constexpr const char* app_origin = "quorvane://app";
constexpr const char* message_handler = "quorvane";
constexpr int default_width = 1200;
constexpr int default_height = 780;
constexpr int min_width = 820;
constexpr int min_height = 520;
constexpr GdkRGBA first_background = {9 / 255.0, 11 / 255.0, 17 / 255.0, 1.0};
constexpr auto main_thread_answer_limit = 10s;
// How long the page may take to answer a close request of the main window before the window is
// closed anyway: longer than the page's own capped snapshot flush before it quits.
constexpr guint close_answer_limit_ms = 5000;
constexpr const char* close_requested_event = "window-close-requested";
constexpr const char* drag_drop_event = "window-drag-drop";
// A quit waits this long at most for WebKit's helpers to end, looking this often.
constexpr auto web_processes_end_limit = 5s;
constexpr auto web_processes_poll = 10ms;

// Whether a child of this process whose kernel command name starts with `name` still runs.
bool child_running(std::string_view name) {
    const pid_t self = ::getpid();
    for (const auto& p : procs::read_process_table()) {
        if (p.ppid == self && p.state != 'Z' && p.name.starts_with(name)) return true;
    }
    return false;
}

// Runs the main loop, which WebKit needs to end its helpers, until none named so is left or `end`.
void wait_for_web_processes(std::string_view name, std::chrono::steady_clock::time_point end) {
    while (child_running(name) && std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(web_processes_poll);
    }
}

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Runs `fn` on the GTK main loop at its next turn, from any thread.
void post_to_main(std::function<void()> fn) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), delete_posted);
}

// Runs `fn` on the GTK main loop once `delay` has passed, from any thread.
void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> fn) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, guint(delay.count()), run_posted, new std::function<void()>(std::move(fn)),
                       delete_posted);
}

// While output pours in (the last batch was this large and went out this recently), the next
// batch waits as long to gather more: each call into the page has a cost of its own, and a flood
// sent a chunk at a time spent it some 250 times for 20 MiB. Typing's echo never waits.
constexpr std::size_t pouring_batch_bytes = 64 * 1024;
constexpr std::chrono::milliseconds pouring_gather{8};

// The memory the page's script engine is told the machine has, which sets how far its heap grows
// between collections (see run_window_host).
constexpr std::size_t page_engine_ram_bytes = 512u * 1024 * 1024;
constexpr double page_memory_poll_seconds = 120;

// The origin ("scheme://host[:port]") of an address, or "" when it has none.
std::string origin_of(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    std::string origin;
    if (const char* host = g_uri_get_host(uri); host && *host) {
        origin = std::string(g_uri_get_scheme(uri)) + "://" + host;
        if (int port = g_uri_get_port(uri); port > 0) origin += ":" + std::to_string(port);
    }
    g_uri_unref(uri);
    return origin;
}

// Whether the keyboard focus is in `window`. On X11 the server is asked: while a key grab is
// active (a global shortcut's press), GTK counts its window as unfocused, yet the focus is unchanged.
bool holds_input_focus(GtkWidget* window) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    GdkDisplay* display = gtk_widget_get_display(window);
    if (!gdk || !GDK_IS_X11_DISPLAY(display)) return gtk_window_is_active(GTK_WINDOW(window));
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Window toplevel = GDK_WINDOW_XID(gdk);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    // The focus may sit on a child of the toplevel, such as the one GTK keeps for the window manager.
    while (focus != 0 && focus != PointerRoot && focus != toplevel) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x, focus, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == root) break;
        focus = parent;
    }
    return focus == toplevel && gtk_widget_get_visible(window);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    auto& app = *static_cast<WindowHostApp*>(data);
    std::optional<PageFile> asset = app.page_file(webkit_uri_scheme_request_get_path(request));
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The bytes live in the executable for its whole life, so the stream need not copy or free them.
    GInputStream* stream = g_memory_input_stream_new_from_data(asset->bytes.data(), gssize(asset->bytes.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(asset->bytes.size()));
    std::string type(asset->content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (asset->is_document) {
        soup_message_headers_append(headers, "Content-Security-Policy", app.page_security_policy().c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

class DesktopHost;

struct PageWindow {
    DesktopHost* host;
    std::string label;
    GtkWidget* window;
    WebKitWebView* view;
    bool files_over = false;    // files from another program are being dragged over the page
    bool drop_pending = false;  // their paths were asked for on the drop
    bool close_asked = false;   // a window other than the main one: its page was told of a close
};

// One page request's reply channel: the WebKit reply and the script context its value is made in.
struct PendingReply {
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
};

class DesktopHost final : public EventSink, public WindowControl, public WindowPlugin, public WindowPages {
public:
    DesktopHost(WindowHostApp& app, TestPage test_page) : app_(app) {
        const std::string& other = test_page.address;
        start_address_ = other.empty() ? std::string(app_origin) + "/index.html" : other;
        page_origin_ = other.empty() ? std::string(app_origin) : origin_of(other);
        trace_ = !env_text("QUORVANE_TEST_TRACE").empty();
        test_eval_ = std::move(test_page.script);
    }

    void set_desktop(GtkDesktop* desktop) { desktop_ = desktop; }
    void set_caret_rest(CaretBlinkRest* rest) { caret_rest_ = rest; }
    void stop() { stopping_ = true; }

    // The page's local storage is written by WebKit's network process, from what the page's web
    // process sends it. Left to our exit, the network process ends when this process does and may
    // not yet have what the page wrote last. So the quit ends them in order, while it is still
    // here: the web processes first (their windows are gone), so everything they sent has
    // arrived, then the network process, by letting go of the web context. Main loop only, once
    // every window is gone.
    void end_web_processes() {
        const auto end = std::chrono::steady_clock::now() + web_processes_end_limit;
        wait_for_web_processes("WebKitWebProces", end);
        g_clear_object(&context_);
        wait_for_web_processes("WebKit", end);
    }

    // Main loop only.
    GtkWindow* find_window(const std::string& label) {
        auto it = windows_.find(label);
        return it == windows_.end() ? nullptr : GTK_WINDOW(it->second->window);
    }

    // ---- the main window -------------------------------------------------------------------

    void create_main_window() {
        auto cache_base = std::filesystem::path(env_text("XDG_CACHE_HOME").empty()
                                                    ? env_text("HOME") + "/.cache"
                                                    : env_text("XDG_CACHE_HOME")) /
                          command::app_identifier;
        auto data_base = app_.web_data_folder();
        // A fixed data folder is what keeps the page's local storage from one start to the next.
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
            "base-data-directory", data_base.c_str(), "base-cache-directory", (cache_base / "webview").c_str(),
            nullptr);
        // The engine reads its whole memory map at each poll, some 25 ms of the page's process,
        // to release caches once the page nears a limit it never comes close to; the system's
        // low-memory warnings reach the page at once whatever the interval.
        WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_poll_interval(pressure, page_memory_poll_seconds);
        context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                   "memory-pressure-settings", pressure, nullptr));
        webkit_memory_pressure_settings_free(pressure);
        g_object_unref(data);
        webkit_web_context_register_uri_scheme(context_, scheme, serve_asset, &app_, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        open_window("main", WindowLook{start_address_, std::string(command::product_name), default_width, default_height,
                                       min_width, min_height, false});
    }

    // What differs between the main window and the others.
    struct WindowLook {
        std::string address;
        std::string title;
        int width, height, min_width, min_height;
        bool decorated;  // the main page draws its own title bar
    };

    void open_window(const std::string& label, const WindowLook& look) {
        auto* page = new PageWindow{this, label, nullptr, nullptr};
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(content, message_handler, nullptr);
        g_signal_connect(content, "script-message-with-reply-received", G_CALLBACK(on_script_message), page);
        page->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                  "user-content-manager", content, nullptr));
        g_object_unref(content);
        webkit_web_view_set_background_color(page->view, &first_background);
        if (paint_on_cpu_) {
            WebKitSettings* settings = webkit_web_view_get_settings(page->view);
            webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
            // The page would draw its terminals without WebGL there anyway, while asking for a
            // WebGL context to learn that starts the software GL in the web process: 60 MiB.
            webkit_settings_set_enable_webgl(settings, FALSE);
        }
        if (trace_) webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(page->view), TRUE);
        g_signal_connect(page->view, "decide-policy", G_CALLBACK(on_decide_policy), page);
        g_signal_connect(page->view, "load-changed", G_CALLBACK(on_load_changed), page);
        g_signal_connect(page->view, "drag-motion", G_CALLBACK(on_drag_motion), page);
        g_signal_connect(page->view, "drag-leave", G_CALLBACK(on_drag_leave), page);
        g_signal_connect(page->view, "drag-drop", G_CALLBACK(on_drag_drop), page);
        g_signal_connect(page->view, "drag-data-received", G_CALLBACK(on_drag_data), page);

        page->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(page->window);
        gtk_window_set_title(window, look.title.c_str());
        gtk_window_set_default_size(window, look.width, look.height);
        GdkGeometry hints{};
        hints.min_width = look.min_width;
        hints.min_height = look.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        gtk_window_set_decorated(window, look.decorated);
        if (desktop_) desktop_->give_window_icon(window);
        // The first frame, before the page paints, is already the page's own dark background.
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "window { background-color: #090b11; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(page->window), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        gtk_container_add(GTK_CONTAINER(page->window), GTK_WIDGET(page->view));
        gtk_widget_show(GTK_WIDGET(page->view));
        g_signal_connect(page->window, "destroy", G_CALLBACK(on_destroy), page);
        if (caret_rest_) caret_rest_->watch(page->window);
        g_signal_connect(page->window, "delete-event", G_CALLBACK(label == "main" ? on_main_delete : on_page_delete), page);
        windows_[label] = page;
        // The main window stays hidden: its page shows it once its first layout is committed, the
        // watchdog otherwise. The others are shown at once, as a new window of the desktop is.
        if (label != "main") gtk_widget_show(page->window);
        webkit_web_view_load_uri(page->view, look.address.c_str());
    }

    // The page's entry beside the start page, with one query parameter.
    std::string entry_address(const std::string& key, const std::string& value) const {
        std::string base = start_address_.substr(0, start_address_.find_first_of("?#"));
        base.erase(base.rfind('/') + 1);
        char* escaped = g_uri_escape_string(value.c_str(), nullptr, FALSE);
        std::string address = base + "index.html?" + key + "=" + escaped;
        g_free(escaped);
        return address;
    }

    // ---- EventSink: batched per main-loop turn, in order per window --------------------------

    void emit(std::string_view window, std::string_view event, const Json& payload) override {
        queue_event(window, event, util::json_dump(payload));
    }

    // Terminal output arrives already written as JSON: it is spliced into the batch as it is, so
    // the only parse of a chunk is the page's own.
    void emit_json_text(std::string_view window, std::string_view event, std::string payload) override {
        queue_event(window, event, payload);
    }

    void queue_event(std::string_view window, std::string_view event, std::string_view payload) {
        std::string name = util::json_dump(Json(event));
        std::string text;
        text.reserve(payload.size() + name.size() + 24);
        text.append("{\"event\":").append(name).append(",\"payload\":").append(payload).append("}");
        bool schedule = false, gather = false;
        {
            std::lock_guard lock(events_mutex_);
            pending_events_.emplace_back(std::string(window), std::move(text));
            schedule = !flush_scheduled_;
            flush_scheduled_ = true;
            gather = last_batch_bytes_ >= pouring_batch_bytes &&
                     std::chrono::steady_clock::now() - last_flush_ < pouring_gather;
        }
        if (!schedule) return;
        if (gather) post_to_main_after(pouring_gather, [this] { flush_events(); });
        else post_to_main([this] { flush_events(); });
    }

    void flush_events() {
        std::vector<std::pair<std::string, std::string>> batch;
        {
            std::lock_guard lock(events_mutex_);
            batch.swap(pending_events_);
            flush_scheduled_ = false;
            last_batch_bytes_ = 0;
            for (const auto& event : batch) last_batch_bytes_ += event.second.size();
            last_flush_ = std::chrono::steady_clock::now();
        }
        for (auto& [window, text] : batch) {
            // Spread here, on the main thread, so each window keeps one order of all its events.
            if (window != every_window) {
                // A window that is not (or no longer) there drops its events, as a page that has
                // not set the receiver up yet does.
                if (windows_.contains(window)) feeds_[window].push_back(std::move(text));
                continue;
            }
            for (const auto& [label, page] : windows_) feeds_[label].push_back(text);
        }
        for (const auto& [label, page] : windows_) feed_page(label);
    }

    // Sends the page of `label` its next script, unless it is still running the one before; the
    // end of each script sends the next. Main loop only.
    void feed_page(const std::string& label) {
        auto page = windows_.find(label);
        auto feed = feeds_.find(label);
        if (page == windows_.end() || feed == feeds_.end()) return;
        const std::size_t count = events_for_next_script(scripts_running_.contains(label), feed->second);
        if (count == 0) return;
        // Kept to the bare form `a.b([...]);`: the engine reads a script of that shape with its
        // JSON reader rather than its script parser, which took a sixth off the time 20 MiB of
        // output needs in the window. A page that has not set the receiver up yet throws, which
        // drops the batch as a guard would.
        std::string script = "window.__quorvaneEvents([";
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) script += ',';
            script += feed->second.front();
            feed->second.pop_front();
        }
        script += "]);";
        if (feed->second.empty()) feeds_.erase(feed);
        scripts_running_.insert(label);
        webkit_web_view_evaluate_javascript(page->second->view, script.c_str(), gssize(script.size()), nullptr, nullptr,
                                            nullptr, on_script_run, new ScriptRun{this, label});
    }

    struct ScriptRun {
        DesktopHost* host;
        std::string label;
    };

    // Also called, with an error, for a script whose view has gone.
    static void on_script_run(GObject*, GAsyncResult*, gpointer data) {
        std::unique_ptr<ScriptRun> run(static_cast<ScriptRun*>(data));
        run->host->scripts_running_.erase(run->label);
        run->host->feed_page(run->label);
    }

    // ---- WindowControl ---------------------------------------------------------------------

    void request(std::string_view window, std::string_view op) override {
        post_to_main([this, window = std::string(window), op = std::string(op)] {
            auto it = windows_.find(window);
            if (it == windows_.end()) return;
            GtkWindow* w = GTK_WINDOW(it->second->window);
            if (op == "show") gtk_widget_show(GTK_WIDGET(w));
            else if (op == "hide") gtk_widget_hide(GTK_WIDGET(w));
            else if (op == "unminimize") gtk_window_deiconify(w);
            // Presenting also maps: a window the page hid (to the tray) must stay hidden.
            else if (op == "focus" && gtk_widget_get_visible(GTK_WIDGET(w))) gtk_window_present(w);
            else if (op == "destroy") gtk_widget_destroy(GTK_WIDGET(w));
        });
    }

    // ---- WindowPages: questions from worker threads, answered on the main loop --------------

    template <class T>
    std::optional<T> ask_main(std::function<std::optional<T>()> question) {
        if (stopping_) return std::nullopt;
        // Asked on the main loop itself (the global shortcut's toggle): waiting for it would never end.
        if (g_main_context_is_owner(g_main_context_default())) return question();
        auto answer = std::make_shared<std::promise<std::optional<T>>>();
        auto future = answer->get_future();
        post_to_main([answer, question = std::move(question)] { answer->set_value(question()); });
        // Quitting ends the main loop with the question unanswered; the asker must not wait for ever.
        for (auto waited = 0ms; waited < main_thread_answer_limit; waited += 100ms) {
            if (future.wait_for(100ms) == std::future_status::ready) return future.get();
            if (stopping_) return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<std::string> current_address(std::string_view label) override {
        auto answer = ask_main<std::optional<std::string>>([this, label = std::string(label)]() -> std::optional<std::optional<std::string>> {
            auto it = windows_.find(label);
            if (it == windows_.end()) return std::optional<std::string>();
            const char* uri = webkit_web_view_get_uri(it->second->view);
            return std::optional<std::string>(uri ? uri : "");
        });
        return answer ? *answer : std::nullopt;
    }

    bool navigate(std::string_view label, const std::string& address) override {
        auto answer = ask_main<bool>([this, label = std::string(label), address]() -> std::optional<bool> {
            auto it = windows_.find(label);
            if (it == windows_.end()) return false;
            permitted_.insert(address);
            webkit_web_view_load_uri(it->second->view, address.c_str());
            return true;
        });
        return answer.value_or(false);
    }

    std::optional<bool> is_visible(std::string_view label) override {
        return ask_main<bool>([this, label = std::string(label)]() -> std::optional<bool> {
            auto it = windows_.find(label);
            if (it == windows_.end()) return std::nullopt;
            return bool(gtk_widget_get_visible(it->second->window));
        });
    }

    std::optional<bool> is_focused(std::string_view label) override {
        return ask_main<bool>([this, label = std::string(label)]() -> std::optional<bool> {
            auto it = windows_.find(label);
            if (it == windows_.end()) return std::nullopt;
            return holds_input_focus(it->second->window);
        });
    }

    bool raise(std::string_view label) override {
        auto answer = ask_main<bool>([this, label = std::string(label)]() -> std::optional<bool> {
            auto it = windows_.find(label);
            if (it == windows_.end()) return false;
            GtkWindow* w = GTK_WINDOW(it->second->window);
            gtk_window_deiconify(w);
            if (gtk_widget_get_visible(GTK_WIDGET(w))) gtk_window_present(w);
            return true;
        });
        return answer.value_or(false);
    }

    std::expected<void, std::string> open_page(const command::PageWindowRequest& wanted) override {
        using Opened = std::expected<void, std::string>;
        auto answer = ask_main<Opened>([this, wanted]() -> std::optional<Opened> {
            if (windows_.contains(wanted.label)) return Opened(std::unexpected("a window labelled " + wanted.label + " is open already"));
            open_window(wanted.label, WindowLook{entry_address(wanted.query_key, wanted.query_value), wanted.title, wanted.width,
                                                 wanted.height, wanted.min_width, wanted.min_height, true});
            return Opened();
        });
        if (!answer) return std::unexpected(std::string("the window host did not answer"));
        return *answer;
    }

    // ---- WindowPlugin: the page's window calls, on the main loop ----------------------------

    command::Result window_command(std::string_view label, std::string_view command, const Json& args) override {
        auto it = windows_.find(std::string(label));
        if (it == windows_.end()) return std::unexpected("window not found: " + std::string(label));
        // Any window call of the main page after a close request is its answer: it is alive and decides.
        if (label == "main") disarm_close_watchdog();
        GtkWindow* w = GTK_WINDOW(it->second->window);
        GtkWidget* widget = it->second->window;
        GdkWindow* gdk = gtk_widget_get_window(widget);
        auto state = [gdk] { return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0); };
        auto value = [&args]() -> const Json* {
            if (!args.is_object()) return nullptr;
            auto v = args.find("value");
            return v == args.end() ? nullptr : &*v;
        };
        if (command == "show") gtk_widget_show(widget);
        else if (command == "hide") gtk_widget_hide(widget);
        else if (command == "close") gtk_window_close(w);
        else if (command == "destroy") gtk_widget_destroy(widget);
        else if (command == "minimize") gtk_window_iconify(w);
        else if (command == "unminimize") gtk_window_deiconify(w);
        else if (command == "set_focus") gtk_window_present(w);
        else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
            if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
            else gtk_window_maximize(w);
        } else if (command == "set_title") {
            const Json* v = value();
            if (!v || !v->is_string()) return std::unexpected(std::string("set_title needs a text `value`"));
            gtk_window_set_title(w, v->get<std::string>().c_str());
        } else if (command == "set_decorations") {
            const Json* v = value();
            if (!v || !v->is_boolean()) return std::unexpected(std::string("set_decorations needs a boolean `value`"));
            gtk_window_set_decorated(w, v->get<bool>());
        } else if (command == "set_caret_hidden") {
            const Json* v = value();
            if (!v || !v->is_boolean()) return std::unexpected(std::string("set_caret_hidden needs a boolean `value`"));
            if (caret_rest_) caret_rest_->set_hidden(v->get<bool>());
        } else if (command == "start_dragging") {
            GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
            gint x = 0, y = 0;
            gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
            gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
        } else if (command == "is_visible") return Json(bool(gtk_widget_get_visible(widget)));
        else if (command == "is_focused") return Json(bool(gtk_window_is_active(w)));
        else if (command == "is_maximized") return Json(bool(gtk_window_is_maximized(w)));
        else if (command == "is_minimized") return Json((state() & GDK_WINDOW_STATE_ICONIFIED) != 0);
        else if (command == "is_fullscreen") return Json((state() & GDK_WINDOW_STATE_FULLSCREEN) != 0);
        else if (command == "is_decorated") return Json(bool(gtk_window_get_decorated(w)));
        else if (command == "is_resizable") return Json(bool(gtk_window_get_resizable(w)));
        else if (command == "is_maximizable" || command == "is_minimizable" || command == "is_closable" ||
                 command == "is_enabled") return Json(true);
        else if (command == "is_always_on_top") return Json(false);
        else if (command == "title") return Json(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
        else if (command == "scale_factor") return Json(gtk_widget_get_scale_factor(widget));
        else if (command == "inner_size" || command == "outer_size") {
            int width = 0, height = 0;
            gtk_window_get_size(w, &width, &height);
            int scale = gtk_widget_get_scale_factor(widget);
            return Json{{"width", width * scale}, {"height", height * scale}};
        } else {
            return std::unexpected("Command plugin:window|" + std::string(command) + " not found");
        }
        return Json(nullptr);
    }

    // ---- signals ----------------------------------------------------------------------------

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data) {
        auto* page = static_cast<PageWindow*>(data);
        page->host->handle_message(*page, value, reply);
        return TRUE;
    }

    void handle_message(PageWindow& page, JSCValue* value, WebKitScriptMessageReply* reply) {
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        std::expected<Json, std::string> message = Json(nullptr);
        if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            message = util::parse_json(text);
            g_free(text);
        }
        std::string name;
        if (message && message->is_object() && message->contains("cmd") && (*message)["cmd"].is_string()) {
            name = (*message)["cmd"];
        }
        auto answer = [pending](const command::Result& result) {
            Json envelope;
            if (result) envelope["ok"] = *result;
            else envelope["err"] = result.error();
            std::string text = util::json_dump(envelope);
            auto send = [pending, text] {
                JSCValue* reply_value = jsc_value_new_string(pending->context, text.c_str());
                webkit_script_message_reply_return_value(pending->reply, reply_value);
                g_object_unref(reply_value);
            };
            if (g_main_context_is_owner(g_main_context_default())) send();
            else post_to_main(send);
        };
        // Only the application's own page may reach the commands; anything else learns nothing of them.
        const char* uri = webkit_web_view_get_uri(page.view);
        if (!uri || origin_of(uri) != page_origin_) {
            answer(std::unexpected(command::command_not_found_text(name)));
            return;
        }
        if (!message) {
            answer(std::unexpected("invalid request: " + message.error()));
            return;
        }
        if (name.empty()) {
            answer(std::unexpected(std::string("invalid request: `cmd` must be a string")));
            return;
        }
        if (trace_) std::fprintf(stderr, "quorvane-test-command: %s %s\n", page.label.c_str(), name.c_str());
        command::Request request;
        request.command = name;
        if (auto args = message->find("args"); args != message->end()) request.payload.json = std::move(*args);
        request.window = page.label;
        request.reply = answer;
        app_.page_request(std::move(request), *this);
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        auto* page = static_cast<PageWindow*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        bool own = origin_of(uri) == page->host->page_origin_;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (own || page->host->permitted_.contains(uri))) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // Leaving the application's page means a link: the system browser opens it instead.
        if (uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("mailto:") ||
            uri.starts_with("tel:")) {
            g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* page = static_cast<PageWindow*>(data);
        DesktopHost* host = page->host;
        if (event != WEBKIT_LOAD_FINISHED) return;
        if (host->trace_) {
            const char* uri = webkit_web_view_get_uri(view);
            std::fprintf(stderr, "quorvane-test-loaded: %s %s\n", page->label.c_str(), uri ? uri : "");
        }
        if (page->label != "main" || host->test_eval_.empty()) return;
        std::string script = std::exchange(host->test_eval_, std::string());
        webkit_web_view_evaluate_javascript(
            view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
            [](GObject* object, GAsyncResult* result, gpointer) {
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
                if (!value) {
                    std::fprintf(stderr, "quorvane-test-eval-error: %s\n", error ? error->message : "");
                    if (error) g_error_free(error);
                    return;
                }
                char* json = jsc_value_to_json(value, 0);
                std::fprintf(stderr, "quorvane-test-eval: %s\n", json ? json : "undefined");
                g_free(json);
                g_object_unref(value);
            },
            nullptr);
    }

    // Files dragged in from another program reach the page as events with their local paths, which
    // the web view's own drop handling would never show it; every other drag is the web view's.
    static bool carries_files(GdkDragContext* context) {
        if (gtk_drag_get_source_widget(context) != nullptr) return false;  // a drag inside this program
        for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
            gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
            bool uris = g_strcmp0(name, "text/uri-list") == 0;
            g_free(name);
            if (uris) return true;
        }
        return false;
    }

    static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
        auto* page = static_cast<PageWindow*>(data);
        if (!carries_files(context)) return FALSE;
        if (!page->files_over) page->host->emit(page->label, drag_drop_event, Json{{"type", "enter"}});
        page->files_over = true;
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return TRUE;
    }

    static void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
        auto* page = static_cast<PageWindow*>(data);
        if (!page->files_over) return;
        page->files_over = false;
        page->host->emit(page->label, drag_drop_event, Json{{"type", "leave"}});
        g_signal_stop_emission_by_name(widget, "drag-leave");
    }

    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
        auto* page = static_cast<PageWindow*>(data);
        if (!carries_files(context)) return FALSE;
        page->drop_pending = true;
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
        return TRUE;
    }

    static void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                             guint, guint time, gpointer data) {
        auto* page = static_cast<PageWindow*>(data);
        if (!page->drop_pending) return;
        page->drop_pending = false;
        page->files_over = false;
        Json paths = Json::array();
        if (gchar** uris = gtk_selection_data_get_uris(selection)) {
            for (gchar** u = uris; *u; ++u) {
                if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                    // The page uploads what it is given: the name's own bytes, not a lossy text.
                    paths.push_back(util::page_path_text(path));
                    g_free(path);
                }
            }
            g_strfreev(uris);
        }
        page->host->emit(page->label, drag_drop_event, Json{{"type", "drop"}, {"paths", paths}});
        gtk_drag_finish(context, TRUE, FALSE, time);
        g_signal_stop_emission_by_name(widget, "drag-data-received");
    }

    // The page decides what closing means (hide to the tray, ask, or quit); a page that does not
    // answer in time, hung or never loaded, must not keep the window from closing.
    static gboolean on_main_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* page = static_cast<PageWindow*>(data);
        DesktopHost* host = page->host;
        host->emit("main", close_requested_event, Json(nullptr));
        if (host->close_watchdog_ == 0) {
            host->close_watchdog_ = g_timeout_add(close_answer_limit_ms, on_close_unanswered, host);
        }
        return TRUE;
    }

    // Another window's page is told first, so it can let go of what it holds (an SFTP window its
    // connection) before it destroys its window; a second close, or a page that does not answer
    // in time, closes it anyway.
    static gboolean on_page_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* page = static_cast<PageWindow*>(data);
        if (page->close_asked) return FALSE;
        page->close_asked = true;
        DesktopHost* host = page->host;
        host->emit(page->label, close_requested_event, Json(nullptr));
        struct Pending {
            DesktopHost* host;
            std::string label;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, close_answer_limit_ms,
            [](gpointer pending) -> gboolean {
                auto* p = static_cast<Pending*>(pending);
                if (auto it = p->host->windows_.find(p->label); it != p->host->windows_.end()) gtk_widget_destroy(it->second->window);
                return G_SOURCE_REMOVE;
            },
            new Pending{host, page->label}, [](gpointer pending) { delete static_cast<Pending*>(pending); });
        return TRUE;
    }

    static gboolean on_close_unanswered(gpointer data) {
        auto* host = static_cast<DesktopHost*>(data);
        host->close_watchdog_ = 0;
        if (auto it = host->windows_.find("main"); it != host->windows_.end()) gtk_widget_destroy(it->second->window);
        return G_SOURCE_REMOVE;
    }

    void disarm_close_watchdog() {
        if (close_watchdog_ == 0) return;
        g_source_remove(close_watchdog_);
        close_watchdog_ = 0;
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* page = static_cast<PageWindow*>(data);
        DesktopHost* host = page->host;
        host->windows_.erase(page->label);
        // Its events go nowhere now; a window opened later under the label starts afresh.
        host->feeds_.erase(page->label);
        host->scripts_running_.erase(page->label);
        if (page->label == "main") {
            host->disarm_close_watchdog();
            host->app_.main_window_destroyed();
            // Destroying raises no close request, so no SFTP window can hold the quit up.
            std::vector<GtkWidget*> sftp;
            for (auto& [label, other] : host->windows_) {
                if (label.starts_with("sftp-")) sftp.push_back(other->window);
            }
            for (GtkWidget* w : sftp) gtk_widget_destroy(w);
        }
        delete page;
        if (host->windows_.empty()) gtk_main_quit();
    }

private:
    WindowHostApp& app_;
    GtkDesktop* desktop_ = nullptr;
    CaretBlinkRest* caret_rest_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    std::string start_address_;
    std::string page_origin_;
    bool trace_ = false;
    // Without a GPU the engine paints each frame on the CPU: through its software GL, the same
    // output took three times as long to draw.
    const bool paint_on_cpu_ = !has_gpu_render_node();
    std::string test_eval_;
    std::atomic<bool> stopping_ = false;
    std::map<std::string, PageWindow*> windows_;  // main loop only
    std::set<std::string> permitted_;             // addresses the native side sent a window to
    std::mutex events_mutex_;
    std::vector<std::pair<std::string, std::string>> pending_events_;
    // Main loop only: each window's events waiting for its page to run the script before, and
    // the windows whose page has a script it has not finished.
    std::map<std::string, std::deque<std::string>> feeds_;
    std::set<std::string> scripts_running_;
    bool flush_scheduled_ = false;
    std::size_t last_batch_bytes_ = 0;
    std::chrono::steady_clock::time_point last_flush_;
    guint close_watchdog_ = 0;  // main loop only
};

gboolean on_quit_signal(gpointer data) {
    static_cast<DesktopHost*>(data)->request("main", "destroy");
    return G_SOURCE_CONTINUE;
}

}  // namespace

int run_window_host(int argc, char** argv, WindowHostApp& app, TestPage test_page) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "quorvane: cannot open the display\n");
        return 1;
    }
    // The page's script engine sizes its heap by the machine's memory: on a desktop with plenty it
    // lets the heap grow to twice what it held after a collection before the next, and the page
    // keeps allocating while a collection runs. Five panes' full scrollbacks hold some 140 MB of
    // script objects, and the text of output pouring into them took the heap past 800 MB; told
    // of 512 MiB, the engine collected before 220 MB. Set before the web process starts, which
    // takes this environment, and before the runtime's threads, which read theirs; a value the
    // user set is kept.
    g_setenv("JSC_forceRAMSize", std::to_string(page_engine_ram_bytes).c_str(), FALSE);
    DesktopHost host(app, std::move(test_page));
    GtkDesktop desktop(
        host, [&host](const std::string& label) { return host.find_window(label); },
        [&host, &app] { app.global_shortcut(host, host); });
    host.set_desktop(&desktop);
    CaretBlinkRest caret_rest(gtk_settings_get_default());
    host.set_caret_rest(&caret_rest);
    {
        // Before the runtime's threads, which read the environment; its page loads once the main
        // loop runs, by then with the application started.
        NoSessionBusStandIn no_bus;
        host.create_main_window();
    }
    command::Runtime runtime;
    app.start(runtime, host, host, host, desktop);
    g_unix_signal_add(SIGTERM, on_quit_signal, &host);
    g_unix_signal_add(SIGINT, on_quit_signal, &host);
    gtk_main();
    host.end_web_processes();
    host.stop();
    app.quitting();
    runtime.stop();
    return 0;
}

}  // namespace quorvane::platform
