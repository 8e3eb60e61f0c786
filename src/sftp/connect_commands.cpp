#include "command/app_context.h"
#include "config/find_server.h"
#include "sftp/detail/temporary_records.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_manager.h"
#include "ssh/server_params.h"
#include "util/page_path.h"
#include "util/uuid.h"

namespace quorvane::sftp {

boost::asio::awaitable<command::Result> sftp_connect(SftpManager& connections, const command::CallWith<SftpServerArgs>& call) {
    const auto& server_id = call.args.server_id;
    auto login = config::find_server(server_id);
    if (!login) co_return std::unexpected(login.error());
    const auto params = ssh::connect_params_for(std::move(*login));
    // Host-key texts pass unchanged: the page asks the user to trust the key by their prefix.
    auto connection = co_await ssh::ssh_connect_with_timeout(params);
    if (!connection) co_return std::unexpected(connection.error());
    // A failure here lets the new connection go, so it closes.
    auto opening = sftp_open_session(*connection);
    auto client = co_await with_sftp_timeout("sftp setup", std::move(opening));
    if (!client) co_return std::unexpected(client.error());
    auto resolved = co_await with_sftp_timeout("resolve home", client->canonicalize("."));
    const std::string home = resolved ? *resolved : "/";
    // What earlier transfers to this server left when they could not finish.
    co_await detail::clear_left_temporaries(call.app.runtime, *client, server_id);

    auto id = util::new_uuid_v4();
    connections.insert(id, std::make_shared<SftpConnection>(std::move(*connection), std::move(*client), server_id));
    Json answer;
    answer["id"] = id;
    answer["home"] = util::page_path_text(home);
    co_return answer;
}

boost::asio::awaitable<command::Result> sftp_disconnect(SftpManager& connections, const command::CallWith<SftpIdArgs>& call) {
    connections.remove(call.args.id);
    co_return Json(nullptr);
}

boost::asio::awaitable<command::Result> sftp_set_cancel(SftpManager& connections, const command::CallWith<SftpSetCancelArgs>& call) {
    connections.set_cancel(call.args.id, call.args.cancel);
    co_return Json(nullptr);
}

}  // namespace quorvane::sftp
