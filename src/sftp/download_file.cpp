#include "command/runtime.h"
#include "sftp/detail/local_file.h"
#include "sftp/detail/remote_chunks.h"
#include "sftp/transfer.h"
#include "sftp/transfer_events.h"
#include "util/utf8.h"

namespace quorvane::sftp {
namespace {

using Done = std::expected<void, std::string>;

// Every step up to the rename; `temporary` is set once there is a local file of ours to remove.
// The remote file is asked for first, and its attributes with its first reads, so that a small
// file takes two round trips, the local file being made meanwhile.
boost::asio::awaitable<Done> fetch_to_local(command::AppContext& app, SftpConnection& connection, const std::string& remote,
                                            const std::string& local, std::uint64_t size, const ProgressReport& report,
                                            std::optional<std::string>& temporary) {
    auto& pool = app.runtime.blocking_pool();
    const auto local_shown = util::utf8_lossy(local), remote_shown = util::utf8_lossy(remote);
    const auto open_label = "open remote: " + remote_shown;
    auto opening = connection.sftp().send_open(remote);
    auto target = co_await detail::LocalFile::create_beside(pool, local);
    // Let go on every way out with its close request unanswered, which nothing here waits for.
    auto source = co_await with_sftp_timeout(open_label, std::move(opening).answer());
    if (!target) co_return std::unexpected("create local failed: " + local_shown + ": " + target.error());
    temporary = target->path;
    if (!source) co_return std::unexpected(source.error());

    auto attributes = source->send_attributes();
    detail::RemoteSource reader(*source, size);
    reader.ask_ahead();
    // As the server has them once the file is open.
    auto attrs = co_await with_sftp_timeout(open_label, std::move(attributes).answer());
    if (!attrs) co_return std::unexpected(attrs.error());
    reader.expect_size(attrs->size.value_or(size));
    // Named: g++ 12 destroys a braced temporary among a co_await's arguments twice.
    const detail::CopyEnds ends{remote_shown, local_shown};
    const detail::ProgressFn progress = [&report](std::uint64_t done, std::uint64_t total) { report.report_transfer_progress(done, total); };
    auto copied = co_await detail::copy_with_progress(reader, target->file, connection.cancel(), size, progress, ends);
    if (!copied) co_return copied;
    // As a new file gets them: a server that sends no permissions leaves what the umask allows.
    auto mode = co_await target->file.set_permissions_under_umask(attrs->permissions.value_or(0666));
    if (!mode) co_return std::unexpected("set permissions failed: " + local_shown + ": " + mode.error());
    // Each chunk was handed to the system before the next was read: nothing is left to flush.
    co_await target->file.close();
    auto renamed = co_await detail::rename_local(pool, target->path, local);
    if (!renamed) co_return std::unexpected("finalize failed: " + local_shown + ": " + renamed.error());
    temporary.reset();
    co_return Done();
}

}  // namespace

boost::asio::awaitable<Done> sftp_download_file(command::AppContext& app, SftpConnection& connection, std::string id,
                                                std::string remote, std::string local, std::uint64_t size, std::uint64_t index,
                                                std::uint64_t count) {
    const auto name = transfer_display_name(remote);
    const ProgressReport report(app.events, id, name, "down", index, count);

    std::optional<std::string> temporary;
    auto result = co_await fetch_to_local(app, connection, remote, local, size, report, temporary);
    if (temporary) co_await detail::remove_local(app.runtime.blocking_pool(), *temporary);
    emit_sftp_file_done(app.events, id, name, "down", size, result);
    co_return result;
}

}  // namespace quorvane::sftp
