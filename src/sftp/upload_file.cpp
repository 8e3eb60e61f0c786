#include <optional>

#include "command/runtime.h"
#include "sftp/detail/local_file.h"
#include "sftp/detail/remote_chunks.h"
#include "sftp/detail/replace_remote.h"
#include "sftp/detail/temporary_name.h"
#include "sftp/detail/temporary_records.h"
#include "sftp/transfer.h"
#include "sftp/transfer_events.h"
#include "util/utf8.h"

namespace quorvane::sftp {
namespace {

using Done = std::expected<void, std::string>;

// A first try at the temporary, sent before anything else is waited for.
struct FirstTry {
    std::string name;
    Sent<RemoteFile> sent;
};

// A new remote file of a temporary name beside `remote`, readable and writable by its owner only
// until it is complete. `temporary` is set to every name that may now be a file of ours: a
// refusal with "Failure" may be a name that is someone else's, which is never ours to remove,
// so that draws a new name instead.
boost::asio::awaitable<std::expected<RemoteFile, std::string>> create_temporary(const SftpClient& sftp, const std::string& remote,
                                                                                std::optional<std::string>& temporary,
                                                                                std::optional<FirstTry> first) {
    const auto label = "create remote: " + util::utf8_lossy(remote);
    std::string error;
    for (int draw = 0; draw < detail::temporary_name_draws; ++draw) {
        auto name = first ? std::move(first->name) : detail::temporary_beside(remote);
        auto sent = first ? std::move(first->sent) : sftp.send_create_new(name, Attributes{.permissions = 0600});
        first.reset();
        auto created = co_await with_sftp_timeout(label, std::move(sent).answer());
        if (created) {
            temporary = std::move(name);
            co_return created;
        }
        error = std::move(created.error());
        const bool refused_as_failure = error == label + ": Failure" || error.starts_with(label + ": Failure: ");
        if (!refused_as_failure) {
            // A time-out or a lost answer may have left the file made.
            if (!detail::creation_refused(error)) temporary = std::move(name);
            break;
        }
    }
    co_return std::unexpected(std::move(error));
}

struct Destination {
    RemoteFile file;
    bool in_place = false;
};

// The temporary file; where the folder refuses one, the target itself, written over.
boost::asio::awaitable<std::expected<Destination, std::string>> open_destination(const SftpClient& sftp, const std::string& target,
                                                                                 std::optional<std::string>& temporary,
                                                                                 std::optional<FirstTry> first) {
    auto created = co_await create_temporary(sftp, target, temporary, std::move(first));
    if (created) co_return Destination{std::move(*created), false};
    if (!detail::creation_refused(created.error())) co_return std::unexpected(created.error());
    auto existing = co_await with_sftp_timeout("create remote: " + util::utf8_lossy(target), sftp.overwrite(target));
    // Where there is no file to write over, the folder's refusal is the reason.
    if (!existing) co_return std::unexpected(created.error());
    co_return Destination{std::move(*existing), true};
}

// The file an upload to `remote` writes, `target`, and where its bytes go. An upload over a link
// writes the file it leads to, so that the link stays, as with any program that opens the path
// to write it. Asking whether `remote` is a link goes out with the first try at the temporary
// beside it, which serves every upload but one over a link; that one's try is then removed.
boost::asio::awaitable<std::expected<Destination, std::string>> open_target(const SftpClient& sftp, const std::string& remote,
                                                                            std::string& target, std::optional<std::string>& temporary) {
    auto entry_sent = sftp.send_link_metadata(remote);
    auto name = detail::temporary_beside(remote);
    // Named: g++ 12 destroys a braced temporary among a co_await's arguments twice.
    std::optional<FirstTry> first(std::in_place, name, sftp.send_create_new(name, Attributes{.permissions = 0600}));
    auto entry = co_await with_sftp_timeout("stat remote", std::move(entry_sent).answer());
    target = remote;
    if (!entry || !entry->is_link()) co_return co_await open_destination(sftp, remote, temporary, std::move(first));

    std::optional<std::string> unused;
    {
        // Let go before its removal, so its handle is closed first.
        auto tried = co_await create_temporary(sftp, remote, unused, std::move(first));
    }
    if (unused && !co_await detail::remove_temporary(sftp, *unused)) {
        temporary = std::move(unused);
        co_return std::unexpected("remove failed: " + util::utf8_lossy(*temporary));
    }
    auto resolved = co_await with_sftp_timeout("resolve link: " + util::utf8_lossy(remote), sftp.canonicalize(remote));
    if (!resolved) co_return std::unexpected(resolved.error());
    target = std::move(*resolved);
    std::optional<FirstTry> none;
    co_return co_await open_destination(sftp, target, temporary, std::move(none));
}

// What of an upload may stay on the server besides its target.
struct Traces {
    std::optional<std::string> temporary;
    std::optional<std::string> record;  // of the temporary, until it is gone
    std::optional<std::string> note;    // for a file written in place
};

// Every step up to the final name.
boost::asio::awaitable<Done> send_file(command::AppContext& app, SftpConnection& connection, const std::string& local,
                                       const std::string& remote, std::uint64_t size, const ProgressReport& report, Traces& traces) {
    auto& temporary = traces.temporary;
    const auto local_shown = util::utf8_lossy(local), remote_shown = util::utf8_lossy(remote);
    auto source = co_await detail::LocalFile::open_for_reading(app.runtime.blocking_pool(), local);
    if (!source) co_return std::unexpected("read local failed: " + local_shown + ": " + source.error());
    std::string target_path;
    auto target = co_await open_target(connection.sftp(), remote, target_path, temporary);
    if (!target) co_return std::unexpected(target.error());
    if (temporary) traces.record = co_await detail::record_temporary(app.runtime, connection.server_id(), *temporary);

    detail::RemoteSink sink(target->file);
    // Named: g++ 12 destroys a braced temporary among a co_await's arguments twice.
    const detail::CopyEnds ends{local_shown, remote_shown};
    const detail::ProgressFn progress = [&report](std::uint64_t done, std::uint64_t total) { report.report_transfer_progress(done, total); };
    auto copied = co_await detail::copy_with_progress(*source, sink, connection.cancel(), size, progress, ends);
    if (!copied) co_return copied;
    // The answers to the last writes are still on their way; a refusal among them is the write's.
    // A file written over keeps its own mode, as it keeps its owner.
    if (target->in_place) {
        auto written = co_await target->file.finish_writes();
        if (!written) co_return std::unexpected("write failed: " + remote_shown + ": " + written.error());
    } else {
        auto written = co_await target->file.finish_writes_setting(source->permissions() & 0777);
        if (!written) {
            const auto& failure = written.error();
            co_return std::unexpected((failure.permissions ? "set permissions failed: " : "write failed: ") + remote_shown + ": " +
                                      failure.error);
        }
    }
    auto flushed = co_await target->file.flush();
    if (!flushed) co_return std::unexpected("flush failed: " + remote_shown + ": " + flushed.error());
    auto closed = co_await target->file.close();
    if (!closed) co_return std::unexpected("close remote failed: " + remote_shown + ": " + closed.error());
    if (target->in_place) {
        traces.note = std::string(detail::in_place_note);
        co_return Done();
    }
    auto replaced = co_await detail::replace_remote(connection.sftp(), *temporary, target_path);
    if (!replaced && !replaced.error().temporary_kept) co_return std::unexpected(std::move(replaced.error().error));
    temporary.reset();
    if (!replaced) co_return std::unexpected(std::move(replaced.error().error));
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
    const ProgressReport report(app.events, id, name, "up", index, count);

    Traces traces;
    auto result = co_await send_file(app, connection, local, remote, size, report, traces);
    // The hidden name would keep a forgotten copy on the server; the source still has the bytes.
    if (traces.temporary && !result) {
        if (co_await detail::remove_temporary(connection.sftp(), *traces.temporary)) {
            traces.temporary.reset();
        } else {
            result = std::unexpected(detail::naming_left_temporary(result.error(), *traces.temporary));
        }
    }
    // A temporary file still there keeps its record, for the next connection to remove.
    if (traces.record && !traces.temporary) co_await detail::drop_temporary_record(app.runtime, connection.server_id(), *traces.record);
    emit_sftp_file_done(app.events, id, name, "up", size, result, traces.note.value_or(""));
    co_return result;
}

}  // namespace quorvane::sftp
