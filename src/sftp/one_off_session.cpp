#include "sftp/detail/one_off_session.h"

#include "config/find_server.h"
#include "ssh/server_params.h"

namespace quorvane::sftp::detail {

boost::asio::awaitable<std::expected<OneOffSession, std::string>> open_one_off_session(std::string server_id) {
    auto login = config::find_server(server_id);
    if (!login) co_return std::unexpected(login.error());
    const auto params = ssh::connect_params_for(std::move(*login));
    auto connection = co_await ssh::ssh_connect_with_timeout(params);
    if (!connection) co_return std::unexpected(connection.error());
    auto opening = sftp_open_session(*connection);
    auto client = co_await with_sftp_timeout("sftp setup", std::move(opening));
    if (!client) co_return std::unexpected(client.error());
    auto resolved = co_await client->canonicalize(".");
    std::string home = resolved ? *resolved : "/";
    while (home.ends_with('/')) home.pop_back();
    co_return OneOffSession{std::move(*connection), std::move(*client), std::move(home)};
}

}  // namespace quorvane::sftp::detail
