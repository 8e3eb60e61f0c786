#include <boost/asio/this_coro.hpp>
#include <mutex>

#include "keys/connect_secret.h"
#include "ssh/detail/authenticate.h"
#include "ssh/detail/connection.h"
#include "ssh/detail/private_key.h"
#include "ssh/detail/server_key.h"
#include "ssh/ssh.h"

namespace quorvane::ssh {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t rekey_after_bytes = 1ull << 30;
constexpr std::uint32_t rekey_after_seconds = 3600;
// Blocking libssh waits end after this much silence; our own limits end connects much sooner.
constexpr long inactivity_timeout_seconds = 6 * 60 * 60;

struct Limits {
    std::mutex mutex;
    ConnectLimits value;
};

Limits& limits() {
    static Limits l;
    return l;
}

ConnectLimits current_limits() {
    std::lock_guard lock(limits().mutex);
    return limits().value;
}

// A saved server must connect the same whatever the user's own ssh config and known_hosts say.
std::expected<void, std::string> configure(ssh_session session, const ConnectParams& params) {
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
    if (auto configured = configure(session, params); !configured) return configured;
    if (ssh_connect(session) != SSH_OK) return std::unexpected(std::string(ssh_get_error(session)));
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK) return std::unexpected(std::string(ssh_get_error(session)));
    detail::KeyPtr owned(key);
    if (!detail::verify_server_key(handler, key)) return std::unexpected(std::string("server key refused"));
    return {};
}

std::string host_key_error(const ConnectParams& params, detail::ClientHandler& handler) {
    const auto where = params.host + ":" + std::to_string(params.port) + ":";
    if (handler.changed->set) return "HOST_KEY_CHANGED:" + where + handler.changed->take();
    return "HOST_KEY_UNKNOWN:" + where + handler.unknown->take();
}

boost::asio::awaitable<std::expected<SshConnection, std::string>> ssh_connect_host(const ConnectParams& params,
                                                                                   Clock::time_point attempt_end) {
    if (params.jump_server_id) co_return std::unexpected(std::string("jump hosts are not supported yet"));

    auto handler = std::make_shared<detail::ClientHandler>();
    handler->host = params.host;
    handler->port = params.port;
    auto connection = std::make_shared<Connection>(co_await boost::asio::this_coro::executor);

    const auto hop_end = std::min(Clock::now() + current_limits().hop, attempt_end);
    auto timed_out = [&](Clock::time_point limit) {
        connection->abort();
        return std::unexpected(std::string(limit == attempt_end ? "connection timed out (60s)" : "connect timed out (15s)"));
    };

    auto opening = connection->open_transport(params.host, params.port, hop_end);
    auto transport = co_await std::move(opening);
    if (!transport) co_return timed_out(hop_end);
    if (!*transport) co_return std::unexpected("connect failed: " + transport->error());

    using Step = std::expected<void, std::string>;
    // Jobs are named before they are awaited: g++ 12 mishandles temporaries inside co_await.
    std::function<Step(ssh_session)> shake = [params, handler](ssh_session s) { return handshake(s, params, *handler); };
    auto shaken = co_await connection->run<Step>(std::move(shake), hop_end);
    if (!shaken) co_return timed_out(hop_end);
    if (!*shaken) {
        if (handler->changed->set || handler->unknown->set) co_return std::unexpected(host_key_error(params, *handler));
        co_return std::unexpected("connect failed: " + shaken->error());
    }

    std::function<Step(ssh_session)> login = [params](ssh_session s) { return detail::ssh_authenticate(s, params); };
    auto authenticated = co_await connection->run<Step>(std::move(login), attempt_end);
    if (!authenticated) co_return timed_out(attempt_end);
    if (!*authenticated) co_return std::unexpected(authenticated->error());
    co_return SshConnection{std::move(connection), {}};
}

}  // namespace

void set_connect_limits_for_tests(ConnectLimits value) {
    std::lock_guard lock(limits().mutex);
    limits().value = value;
}

boost::asio::awaitable<std::expected<SshConnection, std::string>> ssh_connect_with_timeout(const ConnectParams& params) {
    const auto attempt_end = Clock::now() + current_limits().attempt;
    co_return co_await ssh_connect_host(params, attempt_end);
}

std::expected<void, std::string> fill_missing_secret(ConnectParams& params) {
    if (!params.server_id) return {};
    auto* missing = params.auth == "password" ? &params.password : params.auth == "key" ? &params.passphrase : nullptr;
    if (!missing || *missing) return {};
    auto secret = keys::secret_for_connect(*params.server_id);
    if (!secret) return std::unexpected(secret.error());
    if (*secret) *missing = std::move(**secret);
    return {};
}

}  // namespace quorvane::ssh
