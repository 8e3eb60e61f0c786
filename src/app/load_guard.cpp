#include "app/load_guard.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "app/offline_page.h"
#include "app/ready_windows.h"
#include "command/identity.h"
#include "command/runtime.h"

namespace quorvane::app {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);
// How often the guard looks, before its check, whether the page has reported.
constexpr auto ready_poll = std::chrono::milliseconds(100);
// How often the start-up watchdog looks whether the main window is on screen yet.
constexpr auto visibility_poll = std::chrono::milliseconds(250);

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(tuple);
}

// The target as the guard keeps it: the normalised address, or "" when it does not parse.
std::string normalised_address(const std::string& address) {
    auto parsed = boost::urls::parse_uri_reference(address);
    if (!parsed || !parsed->has_scheme()) return {};
    boost::urls::url url(*parsed);
    url.normalize();
    return std::string(url.buffer());
}

// One TCP connect to "host:port", name lookup included, within `limit`; closed at once, nothing sent.
asio::awaitable<bool> probe(std::string host_port, std::chrono::milliseconds limit) {
    auto colon = host_port.rfind(':');
    std::string host = host_port.substr(0, colon);
    std::string port = host_port.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

    struct Attempt {
        explicit Attempt(const asio::any_io_executor& ex) : resolver(ex), socket(ex), timer(ex) {}
        tcp::resolver resolver;
        tcp::socket socket;
        asio::steady_timer timer;
        bool timed_out = false;
    };
    auto attempt = std::make_shared<Attempt>(co_await asio::this_coro::executor);
    attempt->timer.expires_after(limit);
    attempt->timer.async_wait([attempt](boost::system::error_code ec) {
        if (ec) return;
        attempt->timed_out = true;
        attempt->resolver.cancel();
        boost::system::error_code ignored;
        attempt->socket.close(ignored);
    });
    auto [rec, endpoints] = co_await attempt->resolver.async_resolve(host, port, tuple);
    bool ok = false;
    if (!rec && !attempt->timed_out) {
        auto [cec, endpoint] = co_await asio::async_connect(attempt->socket, endpoints, tuple);
        ok = !cec && !attempt->timed_out;
    }
    attempt->timer.cancel();
    boost::system::error_code ignored;
    attempt->socket.close(ignored);
    co_return ok;
}

std::string file_address(const std::filesystem::path& path) {
    boost::urls::url url;
    url.set_scheme("file");
    url.set_encoded_host("");
    url.set_path(path.string());
    return std::string(url.buffer());
}

// g++ 12 may destroy a temporary of a co_await expression twice, so the jobs handed to the
// blocking pool capture only pointers, whose destruction is harmless, to values of this frame.
asio::awaitable<void> guard(command::AppContext& app, platform::WindowPages& pages, std::string label, LoadGuardTimes times) {
    // The guard is a counted task and a quit waits for those: a page that reports ends it at once
    // rather than at the check.
    const auto check_at = std::chrono::steady_clock::now() + times.check_after;
    for (auto now = std::chrono::steady_clock::now(); now < check_at; now = std::chrono::steady_clock::now()) {
        if (is_window_ready(label)) co_return;
        co_await sleep_for(std::min<std::chrono::milliseconds>(
            ready_poll, std::chrono::ceil<std::chrono::milliseconds>(check_at - now)));
    }
    if (is_window_ready(label)) co_return;
    platform::WindowPages* windows = &pages;
    const std::string* name = &label;
    // The question goes to the window's event loop; the wait must not hold up an async worker.
    auto read_address = [windows, name] { return windows->current_address(*name); };
    auto address = co_await command::run_blocking(app.runtime, read_address);
    if (!address) co_return;
    std::string target = normalised_address(*address);
    const std::string* back = &target;

    auto write_page = [back] { return write_offline_page(local_data_dir(), *back); };
    auto page = co_await command::run_blocking(app.runtime, write_page);
    if (!page) co_return;
    const std::string* page_address = &*page;
    auto show_page = [windows, name, page_address] { return windows->navigate(*name, *page_address); };
    bool shown = co_await command::run_blocking(app.runtime, show_page);
    if (!shown) co_return;

    auto probe_address = target_host_port(target);
    if (!probe_address) co_return;
    auto deadline = std::chrono::steady_clock::now() + times.watch_for;
    while (std::chrono::steady_clock::now() < deadline) {
        co_await sleep_for(times.probe_every);
        if (is_window_ready(label)) co_return;
        bool answered = co_await probe(*probe_address, times.probe_limit);
        if (!answered) continue;
        auto go_back = [windows, name, back] { return windows->navigate(*name, *back); };
        co_await command::run_blocking(app.runtime, go_back);
        co_return;
    }
}

// A counted task like the guard, so it ends before the windows it looks at are gone; it ends as
// soon as the window is on screen, so a quit soon after start does not wait out its time.
asio::awaitable<void> watchdog(command::AppContext& app, WindowControl& windows, platform::WindowPages& pages,
                               std::chrono::milliseconds after) {
    platform::WindowPages* shown = &pages;
    WindowControl* control = &windows;
    // The questions go to the window's event loop; the waits must not hold up an async worker.
    auto hidden = [shown] {
        auto visible = shown->is_visible("main");
        return visible && !*visible;
    };
    const auto show_at = std::chrono::steady_clock::now() + after;
    for (auto now = std::chrono::steady_clock::now(); now < show_at; now = std::chrono::steady_clock::now()) {
        if (!co_await command::run_blocking(app.runtime, hidden)) co_return;
        co_await sleep_for(std::min<std::chrono::milliseconds>(
            visibility_poll, std::chrono::ceil<std::chrono::milliseconds>(show_at - now)));
    }
    auto show_if_hidden = [shown, control] {
        auto visible = shown->is_visible("main");
        if (!visible || *visible) return false;
        control->request("main", "show");
        control->request("main", "focus");
        return true;
    };
    co_await command::run_blocking(app.runtime, show_if_hidden);
}

}  // namespace

std::optional<std::string> target_host_port(std::string_view address) {
    auto parsed = boost::urls::parse_uri(address);
    if (!parsed) return std::nullopt;
    boost::urls::url url(*parsed);
    url.normalize();
    std::string scheme(url.scheme());
    if ((scheme != "http" && scheme != "https") || !url.has_authority() || url.encoded_host().empty()) {
        return std::nullopt;
    }
    std::string port = url.has_port() && !url.port().empty() ? std::string(url.port())
                                                             : std::string(scheme == "http" ? "80" : "443");
    return std::string(url.encoded_host()) + ":" + port;
}

std::filesystem::path local_data_dir() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::filesystem::path(home) / ".local/share";
    else base = ".";
    return base / command::app_identifier;
}

std::expected<std::string, std::string> write_offline_page(const std::filesystem::path& folder,
                                                           std::string_view target) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected("mkdir " + folder.string() + ": " + ec.message());
    auto path = folder / "offline.html";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string text = offline_page_text(target);
    out.write(text.data(), std::streamsize(text.size()));
    out.close();
    if (!out) return std::unexpected("write " + path.string());
    return file_address(path);
}

void start_load_guard(command::AppContext& app, platform::WindowPages& pages, std::string label, LoadGuardTimes times) {
    app.runtime.spawn(guard(app, pages, std::move(label), times));
}

void start_startup_watchdog(command::AppContext& app, WindowControl& windows, platform::WindowPages& pages,
                            std::chrono::milliseconds after) {
    app.runtime.spawn(watchdog(app, windows, pages, after));
}

}  // namespace quorvane::app
