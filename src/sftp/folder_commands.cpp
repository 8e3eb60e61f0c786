#include "command/app_context.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_entry.h"
#include "sftp/sftp_manager.h"

namespace quorvane::sftp {
namespace {

command::Result null_or_error(const std::expected<void, std::string>& done) {
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
}

}  // namespace

boost::asio::awaitable<command::Result> sftp_list(SftpManager& connections, const command::CallWith<SftpPathArgs>& call) {
    auto connection = connections.get_sftp_connection(call.args.id);
    if (!connection) co_return std::unexpected(connection.error());
    const auto& path = call.args.path;
    auto entries = co_await with_sftp_timeout("read_dir", (*connection)->sftp().read_dir(path));
    if (!entries) co_return std::unexpected(entries.error());
    co_return listing_json(listing_of(path, std::move(*entries)));
}

boost::asio::awaitable<command::Result> sftp_rename(SftpManager& connections, const command::CallWith<SftpRenameArgs>& call) {
    auto connection = connections.get_sftp_connection(call.args.id);
    if (!connection) co_return std::unexpected(connection.error());
    const auto& sftp = (*connection)->sftp();
    co_return null_or_error(co_await with_sftp_timeout("rename", sftp.rename(call.args.from,
                                                                             call.args.to)));
}

boost::asio::awaitable<command::Result> sftp_mkdir(SftpManager& connections, const command::CallWith<SftpPathArgs>& call) {
    auto connection = connections.get_sftp_connection(call.args.id);
    if (!connection) co_return std::unexpected(connection.error());
    co_return null_or_error(co_await with_sftp_timeout("mkdir", (*connection)->sftp().create_dir(call.args.path)));
}

boost::asio::awaitable<command::Result> sftp_remove(SftpManager& connections, const command::CallWith<SftpRemoveArgs>& call) {
    auto connection = connections.get_sftp_connection(call.args.id);
    if (!connection) co_return std::unexpected(connection.error());
    const auto& sftp = (*connection)->sftp();
    const auto& path = call.args.path;
    // The caller's word decides the request; nothing asks the server what the path is first.
    if (call.args.is_dir) co_return null_or_error(co_await with_sftp_timeout("rmdir", sftp.remove_dir(path)));
    co_return null_or_error(co_await with_sftp_timeout("remove", sftp.remove_file(path)));
}

}  // namespace quorvane::sftp
