/*
 * Writes one reply as a file on a remote host over SFTP, where the bridge picks it up. It uses a
 * connection that is already live and fails if there is none. The steps depend on their order: the
 * folder and the part file get their private modes before any content is written, and the file
 * takes its final name only after flush and close have succeeded.
 */
#include "coord/detail/bridge_folder.h"
#include "coord/detail/bridge_id.h"
#include "coord/dispatch.h"
#include "sftp/sftp.h"
#include "ssh/live_connections.h"

namespace quorvane::coord {
namespace {

// Replies carry what agents read of other panes: only the user may reach them on the host.
constexpr std::uint32_t reply_folder_mode = 0700;
constexpr std::uint32_t reply_file_mode = 0600;

using Step = std::expected<void, std::string>;

std::unexpected<std::string> failed(const char* step, const std::string& error) {
    return std::unexpected(std::string(step) + error);
}

// One write may take only part of the bytes: if the server takes 4 of 10, the next round offers
// the remaining 6.
boost::asio::awaitable<Step> write_all(sftp::RemoteFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        auto took = co_await file.write(bytes);
        if (!took) co_return failed("write reply failed: ", took.error());
        // Without this, a server that keeps taking nothing would hold the loop forever.
        if (*took == 0) co_return failed("write reply failed: ", "the server took no bytes");
        // remove_prefix past the end is undefined, so a count larger than the rest is capped.
        bytes.remove_prefix(std::min(*took, bytes.size()));
    }
    co_return Step{};
}

}  // namespace

boost::asio::awaitable<command::Result> coord_reply_file(const command::CallWith<CoordReplyFileArgs>& call) {
    const auto& id = call.args.id;
    // First, so that no id can name a path outside the reply folder.
    if (!detail::is_bridge_id(id)) co_return std::unexpected(std::string("bad reply id"));
    ssh::SshConnection live{ssh::find_live_connection(call.args.server_id), {}};
    if (!live.handle) co_return std::unexpected(std::string("no live connection to that host"));
    auto opened = co_await sftp::sftp_open_session(live);
    if (!opened) co_return std::unexpected(opened.error());
    const sftp::SftpClient& client = *opened;

    const std::string folder = co_await detail::bridge_folder(client);
    (void)co_await client.create_dir(folder);
    const sftp::Attributes folder_mode{.permissions = reply_folder_mode};
    // The result of create_dir is dropped because the folder may exist from an earlier reply; if
    // it could not be made at all, this step fails instead.
    auto private_folder = co_await client.set_attributes(folder, folder_mode);
    if (!private_folder) co_return failed("secure reply folder failed: ", private_folder.error());

    const std::string part = folder + "/reply-" + id + ".part";
    const std::string final_path = folder + "/reply-" + id;
    auto file = co_await client.create(part);
    if (!file) co_return failed("create reply failed: ", file.error());
    const sftp::Attributes file_mode{.permissions = reply_file_mode};
    auto private_file = co_await client.set_attributes(part, file_mode);
    if (!private_file) co_return failed("secure reply failed: ", private_file.error());
    // The first line is the status and the rest is the text as given: ok with `done` gives
    // `1\ndone`.
    const std::string content = (call.args.ok ? "1\n" : "0\n") + call.args.text;
    auto written = co_await write_all(*file, content);
    if (!written) co_return std::unexpected(written.error());
    if (auto flushed = co_await file->flush(); !flushed) co_return failed("flush failed: ", flushed.error());
    // Awaited before the rename, so an error reported only on close still keeps the file from
    // getting its final name.
    if (auto closed = co_await file->close(); !closed) co_return failed("close reply failed: ", closed.error());
    // The bridge takes a file of the final name as whole, so it appears only by the rename.
    (void)co_await client.remove_file(final_path);
    // Many SFTP servers refuse to rename onto an existing name, hence the removal just before; its
    // result is ignored since there is usually nothing to remove.
    if (auto renamed = co_await client.rename(part, final_path); !renamed) co_return failed("rename reply failed: ", renamed.error());
    co_return Json(nullptr);
}

}  // namespace quorvane::coord
