#pragma once
// What other components may call to open and reuse SSH connections.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "ssh/connect_params.h"

namespace quorvane::ssh {

// One authenticated SSH connection, run by its own thread. Opaque outside this component.
class Connection;

// The result of a connect: the connection and the jump connections that carry it, outermost
// first. Hold `jumps` for as long as `handle` is used.
struct SshConnection {
    std::shared_ptr<Connection> handle;
    std::vector<std::shared_ptr<Connection>> jumps;
};

// Connects, checks the server key against known_hosts and authenticates, all within 60 seconds
// ("connection timed out (60s)"), a direct TCP hop within 15 ("connect timed out (15s)").
boost::asio::awaitable<std::expected<SshConnection, std::string>> ssh_connect_with_timeout(const ConnectParams& params);

// The time limits of a connect; tests shorten them.
struct ConnectLimits {
    std::chrono::milliseconds hop{15'000};
    std::chrono::milliseconds attempt{60'000};
};
void set_connect_limits_for_tests(ConnectLimits limits);

// Fills a missing password ("password") or passphrase ("key") from the saved server's secret.
std::expected<void, std::string> fill_missing_secret(ConnectParams& params);

}  // namespace quorvane::ssh
