#include "app/serve_host.h"

#include <poll.h>
#include <sys/random.h>

#include <array>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/headless_desktop.h"
#include "app/host_request.h"
#include "app/page_assets.h"
#include "app/page_request.h"
#include "app/requests_in_flight.h"
#include "app/setup.h"
#include "app/window_events.h"
#include "command/runtime.h"
#include "util/every_window.h"
#include "util/json_dump.h"

namespace quorvane::app {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t max_request_body_bytes = 64 * 1024;
constexpr std::size_t max_message_bytes = 64 * 1024 * 1024;
// A page that stops reading must not make the host hold its output without end.
constexpr std::size_t max_queued_bytes = 64 * 1024 * 1024;
constexpr auto http_idle_limit = 30s;
// A quit waits this long for the page's requests still running before it ends the sessions: one
// may wait on an answer that only the page, no longer heard, would give.
constexpr auto requests_ending_limit = 5s;
// A failed accept is retried after this pause: at the open-file limit an immediate retry fails
// again at once, and the loop would spin a core while serving nothing.
constexpr auto accept_retry_delay = 100ms;
// Out of descriptors, this many of the oldest idle connections that never showed the token are
// closed, so a queue of waiting peers drains in a few rounds and the page can reach the host again.
constexpr std::size_t connections_dropped_when_out_of_descriptors = 16;

std::string random_token() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        filled += std::size_t(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

// Compares without an early exit, so the time taken tells nothing about how much of a guess was right.
bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

struct Target {
    std::string path;
    std::optional<std::string> token;
    std::string window = "main";
};

std::optional<Target> parse_target(std::string_view text) {
    auto url = boost::urls::parse_origin_form(text);
    if (!url) return std::nullopt;
    Target target;
    target.path = url->path();
    if (target.path.empty()) target.path = "/";
    for (auto param : url->params()) {
        if (param.key == "token") target.token = param.value;
        else if (param.key == "window" && !param.value.empty()) target.window = param.value;
    }
    return target;
}

// One WebSocket of one page. Everything on it runs on its own strand.
class PageSocket : public std::enable_shared_from_this<PageSocket> {
public:
    PageSocket(websocket::stream<beast::tcp_stream> ws, std::string label)
        : ws_(std::move(ws)), label_(std::move(label)) {}

    websocket::stream<beast::tcp_stream>& stream() { return ws_; }
    const std::string& label() const { return label_; }

    void send(std::string text) {
        asio::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
            if (self->closed_) return;
            self->queued_bytes_ += text.size();
            if (self->queued_bytes_ > max_queued_bytes) {
                self->close();
                return;
            }
            self->queue_.push_back(std::move(text));
            if (!self->writing_) self->write_next();
        });
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        queue_.clear();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    void write_next() {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (self->closed_) return;
            self->queued_bytes_ -= self->queue_.front().size();
            self->queue_.pop_front();
            if (ec) {
                self->close();
                return;
            }
            if (self->queue_.empty()) self->writing_ = false;
            else self->write_next();
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    std::string label_;
    std::deque<std::string> queue_;
    std::size_t queued_bytes_ = 0;
    bool writing_ = false;
    bool closed_ = false;
};

// Connections waiting for an HTTP request, oldest first. None of them has opened a page socket
// with the token, so they are the ones given up when the host runs out of descriptors.
class WaitingConnections {
public:
    using Entry = std::list<std::weak_ptr<beast::tcp_stream>>::iterator;

    Entry add(const std::shared_ptr<beast::tcp_stream>& stream) {
        std::lock_guard lock(mutex_);
        return waiting_.insert(waiting_.end(), stream);
    }
    void remove(Entry entry) {
        std::lock_guard lock(mutex_);
        waiting_.erase(entry);
    }

    // Closes up to `count` of the oldest; each ends its own read and its coroutine removes it.
    void close_oldest(std::size_t count) {
        std::vector<std::weak_ptr<beast::tcp_stream>> closing;
        {
            std::lock_guard lock(mutex_);
            for (auto it = waiting_.begin(); it != waiting_.end() && closing.size() < count; ++it) closing.push_back(*it);
        }
        for (auto& weak : closing) {
            auto stream = weak.lock();
            if (!stream) continue;
            // On the connection's own strand, where its read runs.
            asio::post(stream->get_executor(), [weak] {
                if (auto s = weak.lock()) s->close();
            });
        }
    }

private:
    std::mutex mutex_;
    std::list<std::weak_ptr<beast::tcp_stream>> waiting_;
};

class ServeHost final : public EventSink, public WindowControl, public platform::WindowPlugin {
public:
    ServeHost(command::Runtime& runtime, RequestsInFlight& in_flight, std::uint16_t port)
        : runtime_(runtime), in_flight_(in_flight), token_(random_token()), port_(port) {}

    void set_app(command::AppContext* app, const CommandTable* commands) {
        app_ = app;
        commands_ = commands;
    }
    const std::string& token() const { return token_; }
    void set_port(std::uint16_t port) { port_ = port; }

    // From the quit on, pages hear nothing more: the sessions ended by the quit must not look to them
    // like sessions the user closed, or their panes would be dropped from the saved tabs.
    void stop_events() { events_stopped_ = true; }

    void emit(std::string_view window, std::string_view event, const Json& payload) override {
        if (events_stopped_) return;
        Json message;
        message["event"] = event;
        message["payload"] = payload;
        std::string text = util::json_dump(message);
        for (const auto& socket : sockets_for(window)) socket->send(text);
    }

    // There is no real window behind a browser tab: window requests do nothing here.
    void request(std::string_view, std::string_view) override {}

    command::Result window_command(std::string_view, std::string_view command, const Json&) override {
        if (command == "is_visible" || command == "is_focused" || command == "is_enabled" ||
            command == "is_resizable" || command == "is_maximizable" || command == "is_minimizable" ||
            command == "is_closable") {
            return Json(true);
        }
        if (command.starts_with("is_")) return Json(false);
        if (command == "title") return Json("Quorvane");
        if (command == "scale_factor") return Json(1.0);
        if (command == "inner_size" || command == "outer_size") return Json{{"width", 1200}, {"height", 780}};
        if (command == "inner_position" || command == "outer_position") return Json{{"x", 0}, {"y", 0}};
        return Json(nullptr);
    }

    asio::awaitable<void> serve_connection(tcp::socket socket) {
        auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(max_request_body_bytes);
            stream->expires_after(http_idle_limit);
            auto waiting = waiting_.add(stream);
            auto [ec, n] = co_await http::async_read(*stream, buffer, parser, tuple_awaitable);
            waiting_.remove(waiting);
            if (ec) co_return;
            auto request = parser.release();
            if (websocket::is_upgrade(request)) {
                co_await serve_websocket(std::move(*stream), std::move(request));
                co_return;
            }
            auto response = answer_http(request);
            auto [wec, wn] = co_await http::async_write(*stream, response, tuple_awaitable);
            if (wec || response.need_eof()) co_return;
        }
    }

    void drop_oldest_waiting() { waiting_.close_oldest(connections_dropped_when_out_of_descriptors); }

private:
    std::vector<std::shared_ptr<PageSocket>> sockets_for(std::string_view window) {
        std::vector<std::shared_ptr<PageSocket>> found;
        std::lock_guard lock(mutex_);
        std::erase_if(sockets_, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : sockets_) {
            if (auto socket = weak.lock(); socket && (window == every_window || socket->label() == window)) found.push_back(socket);
        }
        return found;
    }

    // A page from any other site, or a name that only points at this machine by way of DNS, must not
    // reach the commands: the Host must be this address and the Origin this host's own.
    bool is_own_host(std::string_view host) const {
        std::string port = std::to_string(port_);
        return host == "127.0.0.1:" + port || host == "localhost:" + port;
    }
    bool is_own_origin(std::string_view origin) const {
        std::string port = std::to_string(port_);
        return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
    }

    std::string cookie_name() const { return "quorvane_token_" + std::to_string(port_); }

    bool cookie_has_token(const http::request<http::string_body>& request) const {
        auto it = request.find(http::field::cookie);
        if (it == request.end()) return false;
        std::string_view cookies = it->value();
        std::string prefix = cookie_name() + "=";
        while (!cookies.empty()) {
            auto end = cookies.find(';');
            std::string_view one = cookies.substr(0, end);
            while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
            if (one.starts_with(prefix) && same_secret(one.substr(prefix.size()), token_)) return true;
            if (end == std::string_view::npos) break;
            cookies.remove_prefix(end + 1);
        }
        return false;
    }

    static http::response<http::string_body> plain(const http::request<http::string_body>& request,
                                                   http::status status, std::string body) {
        http::response<http::string_body> response{status, request.version()};
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.set(http::field::cache_control, "no-store");
        response.keep_alive(request.keep_alive());
        response.body() = std::move(body);
        response.prepare_payload();
        return response;
    }

    http::response<http::string_body> answer_http(const http::request<http::string_body>& request) {
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            return plain(request, http::status::method_not_allowed, "method not allowed\n");
        }
        auto target = parse_target(request.target());
        if (!target) return plain(request, http::status::bad_request, "bad request\n");
        if (!is_own_host(request[http::field::host])) return plain(request, http::status::forbidden, "forbidden\n");
        // The page's own address carries the token; the files it then loads carry the cookie set here.
        bool query_token = target->token && same_secret(*target->token, token_);
        if (!query_token && !cookie_has_token(request)) return plain(request, http::status::forbidden, "forbidden\n");
        const EmbeddedAsset* asset = resolve_page_asset(target->path);
        if (!asset) return plain(request, http::status::not_found, "not found\n");
        http::response<http::string_body> response{http::status::ok, request.version()};
        response.set(http::field::content_type, content_type_for(asset->path));
        response.set(http::field::cache_control, "no-store");
        response.set("X-Content-Type-Options", "nosniff");
        if (asset->path.ends_with(".html")) {
            std::string port = std::to_string(port_);
            response.set("Content-Security-Policy",
                         page_security_policy("ws://127.0.0.1:" + port + " ws://localhost:" + port));
        }
        if (query_token) {
            response.set(http::field::set_cookie, cookie_name() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
        }
        response.keep_alive(request.keep_alive());
        if (request.method() == http::verb::get) response.body().assign(asset->bytes);
        response.content_length(asset->bytes.size());
        return response;
    }

    asio::awaitable<void> refuse(beast::tcp_stream& stream, const http::request<http::string_body>& request) {
        auto response = plain(request, http::status::forbidden, "forbidden\n");
        response.keep_alive(false);
        co_await http::async_write(stream, response, tuple_awaitable);
    }

    asio::awaitable<void> serve_websocket(beast::tcp_stream stream, http::request<http::string_body> request) {
        auto target = parse_target(request.target());
        bool allowed = target && target->path == "/ws" && target->token && same_secret(*target->token, token_) &&
                       is_own_host(request[http::field::host]) && is_own_origin(request[http::field::origin]);
        if (!allowed) {
            co_await refuse(stream, request);
            co_return;
        }
        stream.expires_never();
        auto socket = std::make_shared<PageSocket>(websocket::stream<beast::tcp_stream>(std::move(stream)),
                                                   target->window);
        auto& ws = socket->stream();
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws.read_message_max(max_message_bytes);
        auto [ec] = co_await ws.async_accept(request, tuple_awaitable);
        if (ec) co_return;
        {
            std::lock_guard lock(mutex_);
            sockets_.push_back(socket);
        }
        beast::flat_buffer buffer;
        for (;;) {
            auto [rec, n] = co_await ws.async_read(buffer, tuple_awaitable);
            if (rec) break;
            std::string text = beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
            handle_message(socket, text);
        }
        socket->close();
    }

    void handle_message(const std::shared_ptr<PageSocket>& socket, std::string_view text) {
        auto read = read_host_request(text);
        std::weak_ptr<PageSocket> weak = socket;
        auto reply = [weak, id = read ? std::move(read->id) : std::move(read.error().id)](const command::Result& result) {
            auto target = weak.lock();
            if (!target) return;
            Json answer;
            answer["id"] = id;
            if (result) answer["ok"] = *result;
            else answer["err"] = result.error();
            target->send(util::json_dump(answer));
        };
        if (!read) {
            reply(std::unexpected(std::move(read.error().text)));
            return;
        }
        command::Request request;
        request.command = std::move(read->command);
        request.payload = std::move(read->payload);
        request.window = socket->label();
        // Past the quit a page's request is left unanswered: it could start a session after the
        // quit has ended them all.
        auto ticket = in_flight_.take();
        if (!ticket) return;
        request.reply = [reply, ticket = std::move(ticket)](const command::Result& result) { reply(result); };
        // Inline commands run one at a time, as they would on a window's event loop.
        asio::post(main_loop_, [this, request = std::move(request)]() mutable {
            answer_page_request(*app_, *commands_, std::move(request), *this);
        });
    }

    command::Runtime& runtime_;
    RequestsInFlight& in_flight_;
    command::AppContext* app_ = nullptr;
    const CommandTable* commands_ = nullptr;
    std::string token_;
    std::uint16_t port_;
    std::atomic<bool> events_stopped_{false};
    asio::strand<asio::io_context::executor_type> main_loop_{asio::make_strand(runtime_.io())};
    std::mutex mutex_;
    std::vector<std::weak_ptr<PageSocket>> sockets_;
    WaitingConnections waiting_;
};

bool out_of_descriptors(const beast::error_code& ec) {
    return ec == boost::system::errc::too_many_files_open || ec == boost::system::errc::too_many_files_open_in_system;
}

// Linux checks for a free descriptor before it looks at the queue, so an accept at the limit fails
// even when nobody is waiting; only a peer really queued behind the limit is worth giving others up.
bool peer_is_queued(tcp::acceptor& acceptor) {
    pollfd listening{acceptor.native_handle(), POLLIN, 0};
    return ::poll(&listening, 1, 0) == 1 && (listening.revents & POLLIN) != 0;
}

asio::awaitable<void> accept_loop(ServeHost& host, tcp::acceptor& acceptor) {
    asio::steady_timer pause(acceptor.get_executor());
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()), tuple_awaitable);
        if (ec) {
            if (ec == asio::error::operation_aborted) co_return;
            if (out_of_descriptors(ec) && peer_is_queued(acceptor)) host.drop_oldest_waiting();
            pause.expires_after(accept_retry_delay);
            auto [wait_ec] = co_await pause.async_wait(tuple_awaitable);
            continue;
        }
        auto executor = socket.get_executor();
        asio::co_spawn(executor, host.serve_connection(std::move(socket)), asio::detached);
    }
}

}  // namespace

int run_serve_host(const ServeOptions& options) {
    // Outlives the runtime, whose teardown drops whatever requests it still holds.
    RequestsInFlight in_flight;
    command::Runtime runtime;
    tcp::acceptor acceptor(runtime.io());
    beast::error_code ec;
    tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), options.port.value_or(0));
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::fprintf(stderr, "quorvane: cannot listen on 127.0.0.1:%u: %s\n", unsigned(endpoint.port()),
                     ec.message().c_str());
        return 1;
    }
    std::uint16_t port = acceptor.local_endpoint().port();
    ServeHost host(runtime, in_flight, port);
    HeadlessDesktop desktop(host);
    const CommandTable commands(&desktop);
    command::AppContext app = run_setup_hook(runtime, host, host, commands);
    host.set_app(&app, &commands);
    if (options.on_started) options.on_started(app);

    std::printf("http://127.0.0.1:%u/?token=%s\n", unsigned(port), host.token().c_str());
    std::fflush(stdout);

    std::promise<void> stopped;
    asio::signal_set signals(runtime.io(), SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int) {
        beast::error_code ignored;
        acceptor.close(ignored);
        stopped.set_value();
    });
    asio::co_spawn(acceptor.get_executor(), accept_loop(host, acceptor), asio::detached);
    stopped.get_future().wait();
    host.stop_events();
    (void)in_flight.close_and_wait_for(requests_ending_limit);
    end_sessions_before_exit(app, *commands.sessions());
    runtime.stop();
    return 0;
}

}  // namespace quorvane::app
