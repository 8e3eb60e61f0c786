#include <optional>

#include "command/runtime.h"
#include "sftp/detail/local_file.h"
#include "sftp/detail/remote_chunks.h"
#include "sftp/detail/replace_remote.h"
#include "sftp/transfer.h"
#include "sftp/transfer_events.h"

namespace quorvane::sftp {
namespace {

using Done = std::expected<void, std::string>;

// The steps up to a complete, closed temporary file; `created` tells the caller whether the
// temporary file is this transfer's to remove.
boost::asio::awaitable<Done> send_to_temporary(command::AppContext& app, SftpConnection& connection, const std::string& local,
                                               const std::string& temporary, std::uint64_t size, const ProgressReport& report,
                                               bool& created) {
    auto source = co_await detail::LocalFile::open_for_reading(app.runtime.blocking_pool(), local);
    if (!source) co_return std::unexpected("read local failed: " + source.error());
    auto target = co_await with_sftp_timeout("create remote", connection.sftp().create(temporary));
    if (!target) co_return std::unexpected(target.error());
    created = true;

    detail::RemoteSink sink(*target);
    const detail::ProgressFn progress = [&report](std::uint64_t done, std::uint64_t total) { report.report_transfer_progress(done, total); };
    auto copied = co_await detail::copy_with_progress(*source, sink, connection.cancel(), size, progress);
    if (!copied) co_return copied;
    auto flushed = co_await target->flush();
    if (!flushed) co_return std::unexpected("flush failed: " + flushed.error());
    auto closed = co_await target->close();
    if (!closed) co_return std::unexpected("close remote failed: " + closed.error());
    co_return Done();
}

}  // namespace

std::string transfer_display_name(std::string_view remote_path) {
    const auto slash = remote_path.rfind('/');
    return std::string(slash == std::string_view::npos ? remote_path : remote_path.substr(slash + 1));
}

boost::asio::awaitable<Done> sftp_upload_file(command::AppContext& app, SftpConnection& connection, std::string id,
                                              std::string local, std::string remote, std::uint64_t size, std::uint64_t index,
                                              std::uint64_t count) {
    const auto name = transfer_display_name(remote);
    const auto temporary = remote + ".qvpart";
    const ProgressReport report(app.events, id, name, "up", index, count);

    bool created = false;
    auto result = co_await send_to_temporary(app, connection, local, temporary, size, report, created);
    if (!result) {
        // A temporary file of that name that this transfer did not make is someone else's.
        if (created) (void)co_await with_sftp_timeout("remove", connection.sftp().remove_file(temporary));
    } else {
        result = co_await detail::replace_remote(connection.sftp(), temporary, remote);
    }
    emit_sftp_file_done(app.events, id, name, "up", size, result);
    co_return result;
}

}  // namespace quorvane::sftp
