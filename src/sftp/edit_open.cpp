#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <cerrno>
#include <cstdlib>

#include "command/runtime.h"
#include "sftp/detail/local_file.h"
#include "sftp/detail/remote_path.h"
#include "sftp/edit_in_place.h"
#include "sftp/transfer.h"
#include "util/os_error.h"
#include "util/runtime_dir.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;
using Made = std::expected<fs::path, std::string>;
constexpr std::size_t download_chunk_bytes = 8192;

// The folder under which every edit gets its own: in the user's private runtime folder, never in
// the shared /tmp, where others could read the copy or put a file in its place.
Made edit_root() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return fs::path(runtime) / "quorvane-edit";
    auto own = util::private_runtime_dir();
    if (!own) return std::unexpected(own.error());
    return *own / "edit";
}

// This edit's own folder, new for every call.
Made make_edit_folder() {
    auto root = edit_root();
    if (!root) return std::unexpected("temp dir: " + root.error());
    std::error_code error;
    fs::create_directories(root->parent_path(), error);
    if (error) return std::unexpected("temp dir: " + util::os_error_text(error.value()));
    if (::mkdir(root->c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected("temp dir: " + util::last_os_error_text());
    // An edit folder made earlier by hand or by another program is made private again.
    if (::chmod(root->c_str(), 0700) != 0) return std::unexpected("temp dir: " + util::last_os_error_text());
    auto folder = *root / util::new_uuid_v4();
    if (::mkdir(folder.c_str(), 0700) != 0) return std::unexpected("temp dir: " + util::last_os_error_text());
    return folder;
}

// The copy's name: the remote file's own when it is one plain name, which cannot lead outside
// the edit's folder.
std::string copy_name(std::string_view remote) {
    auto name = transfer_display_name(remote);
    return detail::is_plain_name(name) ? name : "file";
}

boost::asio::awaitable<std::expected<void, std::string>> download(RemoteFile& source, detail::LocalFile& target) {
    auto buffer = std::make_shared<detail::ChunkBuffer>(download_chunk_bytes);
    for (;;) {
        auto bytes = co_await source.read(download_chunk_bytes);
        if (!bytes) co_return std::unexpected(bytes.error());
        if (bytes->empty()) co_return std::expected<void, std::string>();
        buffer->assign(bytes->begin(), bytes->end());
        auto written = co_await target.write(buffer, bytes->size());
        if (!written) co_return written;
    }
}

}  // namespace

boost::asio::awaitable<command::Result> sftp_edit_open(EditOpening& given, const command::CallWith<SftpPathArgs>& call) {
    auto connection = given.connections.get_sftp_connection(call.args.id);
    if (!connection) co_return std::unexpected(connection.error());
    const auto& remote = call.args.path;
    const auto name = copy_name(remote);

    auto folder = make_edit_folder();
    if (!folder) co_return std::unexpected(folder.error());
    const auto copy = *folder / name;

    const auto& sftp = (*connection)->sftp();
    // A link is edited through: its target gets the versions, and the link stays a link.
    const auto open_label = "open remote: " + util::utf8_lossy(remote);
    auto resolved = co_await with_sftp_timeout(open_label, sftp.canonicalize(remote));
    if (!resolved) co_return std::unexpected(resolved.error());
    auto source = co_await with_sftp_timeout(open_label, sftp.open(*resolved));
    if (!source) co_return std::unexpected(source.error());
    auto attrs = co_await sftp.metadata(*resolved);
    const auto permissions = attrs && attrs->permissions ? std::optional(*attrs->permissions & 07777u) : std::nullopt;
    auto& pool = call.app.runtime.blocking_pool();
    auto target = co_await detail::LocalFile::create_private(pool, copy);
    if (!target) co_return std::unexpected("create temp failed: " + target.error());
    auto copied = co_await download(*source, *target);
    co_await target->close();
    if (!copied) co_return std::unexpected("download failed: " + util::utf8_lossy(remote) + ": " + copied.error());

    const auto written_at = copy_write_time(copy);
    const std::string copy_text = copy.native();
    auto open_editor = [&desktop = given.desktop, copy_text] { return desktop.open_with_default(copy_text); };
    auto opened = co_await command::run_blocking(call.app.runtime, open_editor);
    if (!opened) co_return std::unexpected("open editor: " + opened.error());

    // The watcher holds the connection only weakly: closing the window ends it at its next poll.
    std::weak_ptr<SftpConnection> watched = *connection;
    EditCopy edit{*folder, copy, remote, std::move(*resolved), permissions, written_at};
    auto watcher = sftp_edit_upload_back(call.app, std::move(edit), std::move(watched));
    boost::asio::co_spawn(call.app.runtime.io(), std::move(watcher), [](std::exception_ptr) {});
    co_return Json(util::utf8_lossy(copy_text));
}

}  // namespace quorvane::sftp
