#include <algorithm>
#include <optional>

#include "config/find_server.h"
#include "key_deploy/deploy_command.h"
#include "keys/authorized_keys.h"
#include "keys/key_path.h"
#include "sftp/sftp.h"
#include "ssh/server_params.h"
#include "util/read_text_file.h"
#include "util/utf8.h"

namespace quorvane::key_deploy {
namespace {

// Bounds the one buffer the current remote file is read into; a key past it is not seen.
constexpr std::uint64_t remote_read_limit_bytes = 0x100000;
constexpr std::uint32_t key_folder_mode = 0700;
constexpr std::uint32_t key_file_mode = 0600;

using Text = std::expected<std::string, std::string>;

boost::asio::awaitable<keys::RemoteKeys> read_remote_keys(const sftp::SftpClient& client, const std::string& path) {
    keys::RemoteKeys remote;
    auto file = co_await client.open(path);
    if (!file) co_return remote;
    remote.opened = true;
    auto attrs = co_await client.metadata(path);
    remote.reported_size = attrs && attrs->size ? *attrs->size : 0;
    remote.content = co_await sftp::sftp_read_exact(*file, std::min(remote.reported_size, remote_read_limit_bytes));
    co_return remote;  // the read handle closes as it goes, unanswered
}

boost::asio::awaitable<std::expected<void, std::string>> append_text(const sftp::SftpClient& client,
                                                                     const std::string& path, std::string_view text) {
    auto opening = client.open_append(path);
    auto file = co_await sftp::with_sftp_timeout("append authorized_keys", std::move(opening));
    if (!file) co_return std::unexpected(file.error());
    while (!text.empty()) {
        auto taken = co_await file->write(text);
        if (!taken) co_return std::unexpected("write authorized_keys: " + taken.error());
        if (*taken == 0) co_return std::unexpected(std::string("write authorized_keys: write zero"));
        text.remove_prefix(*taken);
    }
    auto flushed = co_await file->flush();
    if (!flushed) co_return std::unexpected("flush authorized_keys: " + flushed.error());
    co_return std::expected<void, std::string>{};  // the append handle closes as it goes, unanswered
}

boost::asio::awaitable<Text> add_key(const sftp::SftpClient& client, const std::string& key) {
    auto home = co_await client.canonicalize(".");
    const std::string folder = keys::remote_key_folder(home ? std::optional(*home) : std::nullopt);
    const std::string file = folder + "/authorized_keys";

    (void)co_await client.create_dir(folder);  // usually there already
    const auto remote = co_await read_remote_keys(client, file);
    if (keys::holds_key(util::utf8_lossy(remote.content), key)) co_return std::string("exists");

    const std::string text = keys::text_to_append(remote, key);
    auto appended = co_await append_text(client, file, text);
    if (!appended) co_return std::unexpected(appended.error());
    // sshd's strict modes refuse a key folder or file that others may write.
    (void)co_await client.set_attributes(folder, sftp::Attributes{.permissions = key_folder_mode});
    (void)co_await client.set_attributes(file, sftp::Attributes{.permissions = key_file_mode});
    co_return std::string("added");
}

}  // namespace

boost::asio::awaitable<command::Result> deploy_public_key(const command::CallWith<DeployPublicKeyArgs>& call) {
    // Resolved as the login resolves its key, so the public half read is the one beside the key
    // the server will be asked to accept.
    const auto path = keys::public_key_path(keys::resolve_key_path(call.args.key_path));
    auto text = util::read_text_file(path);
    if (!text) co_return std::unexpected("read " + path.string() + ": " + text.error());
    auto key = keys::key_from_public_file(*text);
    if (!key) co_return std::unexpected(key.error());

    auto login = config::find_server(call.args.server_id);
    if (!login) co_return std::unexpected(login.error());
    const auto params = ssh::connect_params_for(std::move(*login));
    // Host-key texts pass unchanged: the page asks the user to trust the key by their prefix.
    auto connection = co_await ssh::ssh_connect_with_timeout(params);
    if (!connection) co_return std::unexpected(connection.error());
    auto opening = sftp::sftp_open_session(*connection);
    auto client = co_await sftp::with_sftp_timeout("sftp setup", std::move(opening));
    if (!client) co_return std::unexpected(client.error());
    auto added = co_await add_key(*client, *key);
    if (!added) co_return std::unexpected(added.error());
    co_return Json(*added);
}

}  // namespace quorvane::key_deploy
