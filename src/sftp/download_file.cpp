#include "command/runtime.h"
#include "sftp/detail/local_file.h"
#include "sftp/detail/remote_chunks.h"
#include "sftp/transfer.h"
#include "sftp/transfer_events.h"

namespace quorvane::sftp {
namespace {

using Done = std::expected<void, std::string>;

// Every step up to the rename; `created` tells the caller whether the local temporary file is
// this transfer's to remove.
boost::asio::awaitable<Done> fetch_to_local(command::AppContext& app, SftpConnection& connection, const std::string& remote,
                                            const std::string& local, const std::string& temporary, std::uint64_t size,
                                            const ProgressReport& report, bool& created) {
    auto& pool = app.runtime.blocking_pool();
    // Let go on every way out with its close request unanswered, which nothing here waits for.
    auto source = co_await with_sftp_timeout("open remote", connection.sftp().open(remote));
    if (!source) co_return std::unexpected(source.error());
    auto target = co_await detail::LocalFile::create(pool, temporary);
    if (!target) co_return std::unexpected("create local failed: " + target.error());
    created = true;

    detail::RemoteSource reader(*source);
    const detail::ProgressFn progress = [&report](std::uint64_t done, std::uint64_t total) { report.report_transfer_progress(done, total); };
    auto copied = co_await detail::copy_with_progress(reader, *target, connection.cancel(), size, progress);
    if (!copied) co_return copied;
    // Each chunk was handed to the system before the next was read: nothing is left to flush.
    co_await target->close();
    auto renamed = co_await detail::rename_local(pool, temporary, local);
    if (!renamed) co_return std::unexpected("finalize failed: " + renamed.error());
    co_return Done();
}

}  // namespace

boost::asio::awaitable<Done> sftp_download_file(command::AppContext& app, SftpConnection& connection, std::string id,
                                                std::string remote, std::string local, std::uint64_t size, std::uint64_t index,
                                                std::uint64_t count) {
    const auto name = transfer_display_name(remote);
    const auto temporary = local + ".qvpart";
    const ProgressReport report(app.events, id, name, "down", index, count);

    bool created = false;
    auto result = co_await fetch_to_local(app, connection, remote, local, temporary, size, report, created);
    // A file of the temporary name that this transfer did not make is left alone.
    if (!result && created) co_await detail::remove_local(app.runtime.blocking_pool(), temporary);
    emit_sftp_file_done(app.events, id, name, "down", size, result);
    co_return result;
}

}  // namespace quorvane::sftp
