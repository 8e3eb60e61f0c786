/*
 * Gives the insight code its connections to saved servers and runs SFTP work on them.
 * with_server_sftp first tries a live connection under a time limit and, if that gives no result,
 * logs in afresh and runs the work again from its start. The work must therefore be repeatable.
 * remote_home supplies the folder against which remote paths are built and checked.
 */
#include "insight/server_access.h"

#include "config/find_server.h"
#include "ssh/live_connections.h"
#include "ssh/server_params.h"

namespace quorvane::insight {
namespace {

// Both arguments are taken by value so that this coroutine's frame owns them for as long as it
// runs. The client is a local and goes before the connection it uses.
boost::asio::awaitable<command::Result> attempt(ssh::SshConnection connection, SftpWork work) {
    auto client = co_await sftp::sftp_open_session(connection);
    if (!client) co_return std::unexpected(client.error());
    co_return co_await work(*client);
}

}  // namespace

boost::asio::awaitable<std::expected<ssh::SshConnection, std::string>> connect_saved_server(std::string server_id) {
    auto login = config::find_server(server_id);
    // A failed lookup returns its own error text, and no connection is tried.
    if (!login) co_return std::unexpected(login.error());
    const auto params = ssh::connect_params_for(std::move(*login));
    co_return co_await ssh::ssh_connect_with_timeout(params);
}

boost::asio::awaitable<std::expected<ssh::SshConnection, std::string>> live_or_new_connection(std::string server_id) {
    // The live connection is handed out as found, without a trial and with no jump servers listed;
    // a caller that needs a fallback should use with_server_sftp.
    if (auto live = ssh::find_live_connection(server_id)) co_return ssh::SshConnection{std::move(live), {}};
    co_return co_await connect_saved_server(std::move(server_id));
}

boost::asio::awaitable<command::Result> with_server_sftp(std::string server_id, SftpWork work,
                                                         std::chrono::milliseconds live_limit) {
    if (auto live = ssh::find_live_connection(server_id)) {
        // Whatever goes wrong here stays unseen: the work starts over on a new connection.
        auto on_live = attempt(ssh::SshConnection{std::move(live), {}}, work);
        auto result = co_await sftp::detail::with_step_limit("live attempt", std::move(on_live), live_limit);
        // A success ends the command; an error from the work itself leads to the second run just
        // as a time-out does.
        if (result) co_return result;
    }
    auto connection = co_await connect_saved_server(server_id);
    if (!connection) co_return std::unexpected(connection.error());
    // Declared outside the block so that it survives the client, which has to be gone before the
    // connection is taken down.
    command::Result result;
    {
        auto client = co_await sftp::sftp_open_session(*connection);
        if (!client) co_return std::unexpected(client.error());
        result = co_await work(*client);
    }
    // The session went first; then the jump servers in their order, then the connection they carry.
    for (auto& jump : connection->jumps) jump.reset();
    connection->handle.reset();
    co_return result;
}

boost::asio::awaitable<std::string> remote_home(const sftp::SftpClient& client) {
    auto resolved = co_await client.canonicalize(".");
    // Trailing slashes are stripped, so "/home/u/" becomes "/home/u" and "/" becomes empty.
    // Callers append "/.claude/…" and never get a double slash. A failed lookup is treated as the
    // root folder.
    std::string home = resolved ? *resolved : "/";
    while (home.ends_with('/')) home.pop_back();
    co_return home;
}

}  // namespace quorvane::insight
