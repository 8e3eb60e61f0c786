/*
 * Sets up logged-in SSH connections, directly or through a chain of saved jump servers, under one
 * deadline for the whole attempt. `ssh_connect_with_timeout` fixes that deadline, and
 * `ssh_connect_host` picks the direct or the jump route, the latter calling back into it for the
 * jump server itself. Both routes end in `handshake_and_login`, which runs the libssh work as jobs
 * on the connection and then lets it serve channels. One `Attempt` travels by reference through
 * all levels and gathers the jump chain and whether time ran out. `fill_missing_secret` is a
 * separate step that has to come before connecting, since login reads the secrets from the params.
 */
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/this_coro.hpp>

#include "config/find_server.h"

#include "secrets/connect_secret.h"
#include "ssh/detail/authenticate.h"
#include "ssh/detail/channel_bridge.h"
#include "ssh/detail/connection.h"
#include "ssh/detail/private_key.h"
#include "ssh/detail/server_key.h"
#include "ssh/detail/tunable.h"
#include "ssh/server_params.h"
#include "ssh/ssh.h"
#include "util/os_error.h"

namespace quorvane::ssh {
namespace {

using Clock = std::chrono::steady_clock;

// New session keys are negotiated after 1 GiB or after an hour, whichever comes first.
constexpr std::uint64_t rekey_after_bytes = 1ull << 30;
constexpr std::uint32_t rekey_after_seconds = 3600;
// Blocking libssh waits end after this much silence; our own limits end connects much sooner.
constexpr long inactivity_timeout_seconds = 6 * 60 * 60;

// One shared value, built on first use; the setter for tests and the connects below both go
// through it.
detail::Tunable<ConnectLimits>& limits() {
    static detail::Tunable<ConnectLimits> value;
    return value;
}

// A saved server must connect the same whatever the user's own ssh config and known_hosts say.
std::expected<void, std::string> configure(ssh_session session, const ConnectParams& params) {
    // libssh reads these options through untyped pointers, so each local must have exactly the
    // type its option expects.
    bool process_config = false;
    std::uint64_t rekey_data = rekey_after_bytes;
    std::uint32_t rekey_time = rekey_after_seconds;
    long timeout = inactivity_timeout_seconds;
    if (ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &process_config) != SSH_OK ||
        ssh_options_set(session, SSH_OPTIONS_USER, params.user.c_str()) != SSH_OK ||
        ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") != SSH_OK ||
        ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") != SSH_OK ||
        ssh_options_set(session, SSH_OPTIONS_REKEY_DATA, &rekey_data) != SSH_OK ||
        ssh_options_set(session, SSH_OPTIONS_REKEY_TIME, &rekey_time) != SSH_OK ||
        ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK) {
        return std::unexpected(std::string(ssh_get_error(session)));
    }
    return {};
}

// Version exchange, key exchange and the server-key check, on the owner thread.
std::expected<void, std::string> handshake(ssh_session session, const ConnectParams& params, detail::ClientHandler& handler) {
    // The options must be in place before `ssh_connect`, which acts on them.
    if (auto configured = configure(session, params); !configured) return configured;
    if (ssh_connect(session) != SSH_OK) return std::unexpected(std::string(ssh_get_error(session)));
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK) return std::unexpected(std::string(ssh_get_error(session)));
    detail::KeyPtr owned(key);
    // When the check has recorded a changed or unknown key in the handler, `handshake_and_login`
    // replaces this plain text with the coded one.
    if (!detail::verify_server_key(handler, key)) return std::unexpected(std::string("server key refused"));
    return {};
}

// Builds a coded error such as "HOST_KEY_UNKNOWN:db:22:" followed by what the handler recorded. A
// changed key takes precedence if both are set.
std::string host_key_error(const ConnectParams& params, detail::ClientHandler& handler) {
    const auto where = params.host + ":" + std::to_string(params.port) + ":";
    if (handler.changed->set) return "HOST_KEY_CHANGED:" + where + handler.changed->take();
    return "HOST_KEY_UNKNOWN:" + where + handler.unknown->take();
}

// One connect attempt: the jump servers passed so far, and its end.
struct Attempt {
    // Ids in the order they are resolved, from the target's own jump server outwards.
    std::vector<std::string> jump_chain;
    Clock::time_point end;
    // Set when the attempt's own end was reached, not merely a hop's. It makes outer levels hand
    // the error on unwrapped.
    bool expired = false;
};

constexpr std::size_t max_jump_servers = 16;
constexpr std::size_t tunnel_buffer_bytes = 64 * 1024;

using Step = std::expected<void, std::string>;

// Errors that already carry a code keep it at the front. If the target goes through B and B
// through A, a failed login on A yields "JUMP_FAIL:A:…", and the level above does not wrap it
// again as a failure of B.
bool passes_unwrapped(const std::string& e) {
    return e.starts_with("JUMP_FAIL:") || e.starts_with("HOST_KEY_CHANGED:") || e.starts_with("HOST_KEY_UNKNOWN:");
}

// Handshake and login on a connection whose transport is in place, then hands it to its channels.
boost::asio::awaitable<std::expected<void, std::string>> handshake_and_login(
    const std::shared_ptr<Connection>& connection, const ConnectParams& params, Clock::time_point handshake_end,
    Attempt& attempt, const char* failure_prefix) {
    // Shared with the handshake job, which also copies the params, so the job borrows nothing from
    // this coroutine's frame.
    auto handler = std::make_shared<detail::ClientHandler>();
    handler->host = params.host;
    handler->port = params.port;
    // Aborts the connection and words the timeout by which limit was passed; a limit equal to the
    // attempt's end counts as the whole attempt running out.
    auto timed_out = [&](Clock::time_point limit) -> std::unexpected<std::string> {
        connection->abort();
        if (limit != attempt.end) return std::unexpected(std::string("connect timed out (15s)"));
        attempt.expired = true;
        return std::unexpected(std::string("connection timed out (60s)"));
    };

    // Jobs are named before they are awaited: g++ 12 mishandles temporaries inside co_await.
    std::function<Step(ssh_session)> shake = [params, handler](ssh_session s) { return handshake(s, params, *handler); };
    auto shaken = co_await connection->run<Step>(std::move(shake), handshake_end);
    // Two layers of result: an empty outer one means the deadline passed, while the inner one
    // holds the job's own failure.
    if (!shaken) co_return timed_out(handshake_end);
    if (!*shaken) {
        if (handler->changed->set || handler->unknown->set) co_return std::unexpected(host_key_error(params, *handler));
        co_return std::unexpected(failure_prefix + shaken->error());
    }

    std::function<Step(ssh_session)> login = [params](ssh_session s) { return detail::ssh_authenticate(s, params); };
    // Login is bounded by the attempt's end and not by the handshake limit, so it may use all the
    // time that is left.
    auto authenticated = co_await connection->run<Step>(std::move(login), attempt.end);
    if (!authenticated) co_return timed_out(attempt.end);
    if (!*authenticated) co_return std::unexpected(authenticated->error());
    // Channels are served only after a successful login. `connect_via_jump` relies on this when it
    // opens its tunnel on the jump's connection.
    connection->start_serving();
    co_return Step{};
}

boost::asio::awaitable<std::expected<SshConnection, std::string>> connect_direct(const ConnectParams& params, Attempt& attempt) {
    auto connection = std::make_shared<Connection>(co_await boost::asio::this_coro::executor);
    // A hop cannot outlast the attempt. With 15 s a hop and 60 s in all, a hop begun at 50 s ends
    // at 60 s, not 65 s, and its timeout then counts as the attempt's.
    const auto hop_end = std::min(Clock::now() + limits().get().hop, attempt.end);
    auto opening = connection->open_transport(params.host, params.port, hop_end);
    auto transport = co_await std::move(opening);
    if (!transport) {
        connection->abort();
        if (hop_end == attempt.end) {
            attempt.expired = true;
            co_return std::unexpected(std::string("connection timed out (60s)"));
        }
        co_return std::unexpected(std::string("connect timed out (15s)"));
    }
    if (!*transport) co_return std::unexpected("connect failed: " + transport->error());
    auto ready = co_await handshake_and_login(connection, params, hop_end, attempt, "connect failed: ");
    if (!ready) co_return std::unexpected(ready.error());
    co_return SshConnection{std::move(connection), {}};
}

// Declared ahead because it and `connect_via_jump` call each other.
boost::asio::awaitable<std::expected<SshConnection, std::string>> ssh_connect_host(const ConnectParams& params, Attempt& attempt);

// Reaches `params` through the saved jump server `jump_id`: the jump's own connection (itself
// perhaps behind further jumps), a forwarding channel on it, and a handshake over that channel.
boost::asio::awaitable<std::expected<SshConnection, std::string>> connect_via_jump(const ConnectParams& params,
                                                                                   const std::string& jump_id,
                                                                                   Attempt& attempt) {
    auto& chain = attempt.jump_chain;
    if (!chain.empty()) {
        // Suppose T goes through A, and A through T. The chain grows to A, T; resolving T's jump
        // finds A again and stops. The whole chain is resolved before the first transport is
        // opened, so a cycle costs no network traffic.
        if (std::find(chain.begin(), chain.end(), jump_id) != chain.end()) {
            co_return std::unexpected("jump host cycle detected (" + jump_id + ")");
        }
        if (chain.size() >= max_jump_servers) co_return std::unexpected(std::string("jump host chain too deep"));
    }
    chain.push_back(jump_id);
    auto login = config::find_server(jump_id);
    if (!login) co_return std::unexpected("jump host: " + login.error());
    const auto jump_params = connect_params_for(std::move(*login));

    // The recursion returns a jump that is logged in and serving, reached through its own jumps if
    // it has some.
    auto jump = co_await ssh_connect_host(jump_params, attempt);
    if (!jump) {
        if (attempt.expired || passes_unwrapped(jump.error())) co_return std::unexpected(jump.error());
        co_return std::unexpected("JUMP_FAIL:" + jump_id + ":" + jump_params.user + "@" + jump_params.host + ": " + jump.error());
    }

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        co_return std::unexpected("jump tunnel to " + params.host + ":" + std::to_string(params.port) +
                                  " failed: " + util::last_os_error_text());
    }
    // Both ends are owned at once, so each early return below closes whatever has not been handed
    // on. One end feeds the tunnel on the jump; the other becomes the inner connection's
    // transport, which then works like an ordinary socket.
    util::UniqueFd ours(pair[0]), theirs(pair[1]);
    auto inner = std::make_shared<Connection>(co_await boost::asio::this_coro::executor);
    detail::BridgeRequest tunnel{.host = params.host,
                                 .port = params.port,
                                 .originator_host = "127.0.0.1",
                                 .originator_port = 0,
                                 .socket = std::move(ours),
                                 .buffer_bytes = tunnel_buffer_bytes,
                                 .cancelled = nullptr};
    auto opening = jump->handle->open_channel(detail::channel_bridge(std::move(tunnel)), attempt.end);
    auto opened = co_await std::move(opening);
    if (!opened) {
        attempt.expired = true;
        co_return std::unexpected(std::string("connection timed out (60s)"));
    }
    if (!*opened) {
        co_return std::unexpected("jump tunnel to " + params.host + ":" + std::to_string(params.port) + " failed: " + opened->error());
    }
    // Adopted only once the tunnel is open, as the inner handshake needs a far end to talk to.
    inner->adopt_transport(std::move(theirs));
    // The hop limit does not apply behind a jump: a timeout in this handshake is the attempt's.
    auto ready = co_await handshake_and_login(inner, params, attempt.end, attempt, "connect via jump failed: ");
    if (!ready) co_return std::unexpected(ready.error());
    // The jumps stay with the result because its bytes run through them. For a target behind B
    // behind A the list is A, B, with the outermost first.
    auto jumps = std::move(jump->jumps);
    jumps.push_back(std::move(jump->handle));
    co_return SshConnection{std::move(inner), std::move(jumps)};
}

boost::asio::awaitable<std::expected<SshConnection, std::string>> ssh_connect_host(const ConnectParams& params, Attempt& attempt) {
    if (params.jump_server_id) co_return co_await connect_via_jump(params, *params.jump_server_id, attempt);
    co_return co_await connect_direct(params, attempt);
}

}  // namespace

void set_connect_limits_for_tests(ConnectLimits value) {
    limits().set(value);
}

boost::asio::awaitable<std::expected<SshConnection, std::string>> ssh_connect_with_timeout(const ConnectParams& params) {
    // Fixed once here, so further jumps share the time and do not extend it.
    Attempt attempt{.jump_chain = {}, .end = Clock::now() + limits().get().attempt};
    auto connected = co_await ssh_connect_host(params, attempt);
    // Whatever level ran out of time, the whole attempt did.
    if (!connected && attempt.expired) co_return std::unexpected(std::string("connection timed out (60s)"));
    co_return connected;
}

std::expected<void, std::string> fill_missing_secret(ConnectParams& params) {
    if (!params.server_id) return {};
    // Password login may lack its password and key login its passphrase; other methods need
    // nothing from the store.
    auto* missing = params.auth == "password" ? &params.password : params.auth == "key" ? &params.passphrase
                                                                                        : nullptr;
    // A value already given is kept, even an empty string.
    if (!missing || *missing) return {};
    auto secret = secrets::secret_for_connect(*params.server_id);
    if (!secret) return std::unexpected(secret.error());
    // Having no stored secret is not an error: the field stays unset and the login goes ahead
    // without it.
    if (*secret) *missing = std::move(**secret);
    return {};
}

}  // namespace quorvane::ssh
