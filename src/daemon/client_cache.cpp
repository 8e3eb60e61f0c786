// The process-wide daemon client: filled by the first caller, and filled again by the first caller
// after its connection has ended.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <mutex>
#include <sys/stat.h>

#include "command/app_context.h"
#include "command/runtime.h"
#include "daemon/client.h"
#include "proto/socket_path.h"
#include "session/wake_signal.h"
#include "util/child_output.h"

namespace quorvane::daemon {
namespace asio = boost::asio;
namespace {

using namespace std::chrono_literals;

constexpr int start_tries = 20;
constexpr auto start_try_interval = 100ms;

struct ClientCache {
    std::mutex mutex;
    enum class State { empty,
                       filling,
                       filled } state = State::empty;
    // With `filled`: the client, or null for "none". A client whose connection has ended stays here
    // until a new one replaces it, so that the next caller knows to try again.
    ClientPtr client;
    std::string why_none;  // with `filled` and no client
    bool why_told = false;
    session::WakeSignal filled_signal;
};

// Never destroyed: tasks still running at exit may ask.
ClientCache& client_cache() {
    static auto* cache = new ClientCache;
    return *cache;
}

using Found = std::expected<ClientPtr, std::string>;  // the client, or why there is none

asio::awaitable<Found> connect_or_start(command::AppContext& app, session::SessionManager& sessions, std::optional<std::filesystem::path> exe) {
    const auto socket = proto::daemon_socket_path();
    const std::string no_answer = "the daemon answers, but not in this version's protocol";
    auto first = co_await daemon_pipe_client(app, sessions, socket);
    if (first.outcome == ConnectOutcome::connected) co_return first.client;
    // A daemon that answers but not as we speak is not started again beside itself.
    if (first.outcome == ConnectOutcome::no_greeting) co_return std::unexpected(no_answer);
    struct stat st {};
    if (!exe || ::stat(exe->c_str(), &st) != 0) co_return std::unexpected(std::string("the daemon program quorvane-daemon was not found"));
    auto start = [program = *exe] { return util::start_detached(program); };
    const bool started = co_await command::run_blocking(app.runtime, start);
    if (!started) co_return std::unexpected("the daemon program " + exe->string() + " could not be started");
    asio::steady_timer pause(app.runtime.io());
    for (int i = 0; i < start_tries; ++i) {
        pause.expires_after(start_try_interval);
        (void)co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
        auto attempt = co_await daemon_pipe_client(app, sessions, socket);
        if (attempt.outcome == ConnectOutcome::connected) co_return attempt.client;
        if (attempt.outcome == ConnectOutcome::no_greeting) co_return std::unexpected(no_answer);
    }
    // The daemon refuses a runtime folder others may enter, and exits before it listens.
    std::error_code ec;
    if (std::filesystem::symlink_status(socket.parent_path(), ec).type() != std::filesystem::file_type::not_found) {
        if (auto fit = proto::check_runtime_dir(socket.parent_path()); !fit) co_return std::unexpected(fit.error());
    }
    co_return std::unexpected("the daemon started from " + exe->string() + " did not answer");
}

}  // namespace

asio::awaitable<ClientPtr> daemon_client(command::AppContext& app, session::SessionManager& sessions, std::optional<std::filesystem::path> exe) {
    auto& cache = client_cache();
    for (;;) {
        session::WakeSignal::Waiter waiter(cache.filled_signal);
        {
            std::lock_guard lock(cache.mutex);
            const bool stale = cache.client && cache.client->ended();
            if (cache.state == ClientCache::State::filled && !stale) co_return cache.client;
            if (cache.state != ClientCache::State::filling) {
                cache.state = ClientCache::State::filling;
                break;
            }
        }
        co_await waiter.wait();
    }
    Found found = std::unexpected(std::string("the daemon connection failed"));
    try {
        found = co_await connect_or_start(app, sessions, std::move(exe));
    } catch (...) {
        // Later callers must not wait for a filling that will never end.
    }
    const ClientPtr client = found ? *found : nullptr;
    {
        std::lock_guard lock(cache.mutex);
        // Once a connection has been made, failing to make a new one is not final.
        if (client || !cache.client) cache.client = client;
        if (!found) cache.why_none = found.error();
        cache.state = ClientCache::State::filled;
    }
    cache.filled_signal.notify_waiters();
    co_return client;
}

std::optional<std::string> take_unavailable_reason() {
    auto& cache = client_cache();
    std::lock_guard lock(cache.mutex);
    if (cache.state != ClientCache::State::filled || cache.client || cache.why_told) return std::nullopt;
    cache.why_told = true;
    return cache.why_none;
}

void reset_daemon_client_for_tests() {
    ClientPtr dropped;  // destroyed after the unlock
    auto& cache = client_cache();
    std::lock_guard lock(cache.mutex);
    dropped = std::move(cache.client);
    cache.state = ClientCache::State::empty;
    cache.why_none.clear();
    cache.why_told = false;
}

ClientPtr peek_daemon_client() {
    auto& cache = client_cache();
    std::lock_guard lock(cache.mutex);
    return cache.state == ClientCache::State::filled ? cache.client : nullptr;
}

}  // namespace quorvane::daemon
