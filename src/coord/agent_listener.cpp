#include "coord/agent_listener.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "command/runtime.h"
#include "coord/asker.h"
#include "coord/coord_json.h"
#include "coord/detail/agent_socket.h"
#include "coord/request_entry.h"
#include "coord/request_line.h"
#include "util/os_error.h"

namespace quorvane::coord {
namespace {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using Acceptor = asio::local::stream_protocol::acceptor;
using namespace asio::experimental::awaitable_operators;

// A client that connects and says nothing must not hold its connection for ever.
constexpr auto request_line_limit = std::chrono::seconds(30);
// Clients in progress at once; one more is closed at once, so no crowd of silent clients can take
// the descriptors that panes and connections need.
constexpr std::size_t max_clients_in_progress = 255;
// After a failure that concerns one client or a passing shortage (no free descriptor, an aborted
// connection) the listener pauses this long and goes on.
constexpr auto accept_backoff = std::chrono::milliseconds(100);
constexpr std::size_t read_chunk_bytes = 8192;

bool passing_accept_failure(const boost::system::error_code& error) {
    switch (error.value()) {
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case EINTR:
        case EAGAIN: return error.category() == boost::system::system_category();
        default: return false;
    }
}

void log_stopped(const std::string& reason) { std::fprintf(stderr, "[coord] listener stopped: %s\n", reason.c_str()); }

void log_task_failure(std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[coord] connection failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "[coord] connection failed\n");
    }
}

// The request line, or nothing when the client went quiet, failed or stayed silent too long.
asio::awaitable<std::optional<std::string>> read_line(Socket& socket) {
    asio::steady_timer deadline(socket.get_executor(), request_line_limit);
    RequestLineBuffer line;
    std::array<char, read_chunk_bytes> buffer;
    auto token = asio::as_tuple(asio::use_awaitable);
    for (;;) {
        auto outcome = co_await (socket.async_read_some(asio::buffer(buffer), token) || deadline.async_wait(token));
        if (outcome.index() == 1) co_return std::nullopt;
        auto [error, n] = std::get<0>(outcome);
        if (error == asio::error::eof) co_return line.bytes();
        if (error) co_return std::nullopt;
        if (line.add(std::string_view(buffer.data(), n))) co_return line.bytes();
    }
}

// One place among the clients in progress, given back when its connection ends.
class ClientPlace {
public:
    explicit ClientPlace(std::shared_ptr<std::atomic<std::size_t>> count) : count_(std::move(count)) {}
    ClientPlace(ClientPlace&&) noexcept = default;
    ClientPlace(const ClientPlace&) = delete;
    ClientPlace& operator=(const ClientPlace&) = delete;
    ~ClientPlace() {
        if (count_) count_->fetch_sub(1);
    }

    // A place, or nothing while every one is taken.
    static std::optional<ClientPlace> take(const std::shared_ptr<std::atomic<std::size_t>>& count) {
        if (count->fetch_add(1) >= max_clients_in_progress) {
            count->fetch_sub(1);
            return std::nullopt;
        }
        return ClientPlace(count);
    }

private:
    std::shared_ptr<std::atomic<std::size_t>> count_;
};

// Runs the request to its end even when its agent goes away meanwhile: what it started (a prompt
// half typed) is finished; only the questions it put to the user are taken down.
asio::awaitable<Json> answer(command::AppContext& app, session::SessionManager& sessions, CoordState& state, Json request, Asker& asker) {
    co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
    co_return co_await coord_process_request(app, sessions, state, std::move(request), asker);
}

// Ends when the client has closed its socket for good, and then drops its open prompts. A client
// that only shut its writing side still waits for the reply: that shows as end of input, not as
// the hang-up waited for here.
asio::awaitable<void> until_client_gone(Socket& socket, CoordState& state, Asker& asker) {
    auto [error] = co_await socket.async_wait(Socket::wait_error, asio::as_tuple(asio::use_awaitable));
    if (error == asio::error::operation_aborted) co_return;
    drop_prompts_of(state, asker);
}

asio::awaitable<void> serve_coord_connection(Socket socket, command::AppContext app, std::shared_ptr<session::SessionManager> sessions,
                                             std::shared_ptr<CoordState> state, ClientPlace) {
    auto bytes = co_await read_line(socket);
    if (!bytes) co_return;
    RequestLine line = read_request_line(*bytes);
    if (line.kind == RequestLine::Kind::no_reply) co_return;
    Json reply = std::move(line.value);
    if (line.kind == RequestLine::Kind::request) {
        Asker asker;
        auto outcome = co_await (answer(app, *sessions, *state, std::move(reply), asker) || until_client_gone(socket, *state, asker));
        if (outcome.index() != 0) co_return;  // nobody left to read the reply
        reply = std::move(std::get<0>(outcome));
    }
    // Asio sends with MSG_NOSIGNAL, so a client gone meanwhile is an error here, not a SIGPIPE.
    std::string text = reply_line(reply);
    (void)co_await asio::async_write(socket, asio::buffer(text), asio::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> run_coord_listener(command::AppContext app, std::shared_ptr<session::SessionManager> sessions,
                                         std::shared_ptr<CoordState> state, detail::AgentSocket opened) {
    auto& io = app.runtime.io();
    Acceptor acceptor(io, asio::local::stream_protocol(), opened.listener.release());
    asio::steady_timer pause(io);
    auto in_progress = std::make_shared<std::atomic<std::size_t>>(0);
    for (;;) {
        auto [error, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        if (error) {
            if (!passing_accept_failure(error)) {
                log_stopped("pipe connect: " + util::os_error_text(error.value()));
                co_return;
            }
            pause.expires_after(accept_backoff);
            (void)co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        // Another user's client is closed unanswered: the socket's mode should keep it out already.
        if (!detail::peer_is_same_user(socket.native_handle())) continue;
        auto place = ClientPlace::take(in_progress);
        if (!place) continue;  // closed unanswered
        asio::co_spawn(io, serve_coord_connection(std::move(socket), app, sessions, state, std::move(*place)), log_task_failure);
    }
}

}  // namespace

void start_coord_listener(const command::AppContext& app, std::shared_ptr<session::SessionManager> sessions,
                          std::shared_ptr<CoordState> state) {
    // Made before the host serves its first request, so a second copy reports at once.
    auto opened = detail::open_agent_socket();
    if (!opened) {
        log_stopped("create pipe: " + opened.error());
        return;
    }
    asio::co_spawn(app.runtime.io(), run_coord_listener(app, std::move(sessions), std::move(state), std::move(*opened)), log_task_failure);
}

}  // namespace quorvane::coord
