#include <sys/stat.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>

#include "command/runtime.h"
#include "sftp/detail/local_file.h"
#include "sftp/detail/replace_remote.h"
#include "sftp/detail/temporary_records.h"
#include "sftp/detail/unsent_edits.h"
#include "sftp/edit_in_place.h"
#include "util/every_window.h"
#include "util/utf8.h"

namespace quorvane::sftp {
namespace {

namespace asio = boost::asio;
using Done = std::expected<void, std::string>;
constexpr std::size_t edit_chunk_bytes = 8192;

using WriteTime = std::int64_t;

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

void emit_edit_event(EventSink& events, std::string_view event, std::string error, const std::string& remote,
                     const std::optional<std::filesystem::path>& kept = std::nullopt, const std::optional<std::string>& note = std::nullopt) {
    Json payload;
    payload["error"] = std::move(error);
    payload["name"] = util::utf8_lossy(remote);
    if (kept) payload["kept"] = util::utf8_lossy(kept->native());
    if (note) payload["note"] = *note;
    events.emit(every_window, event, payload);
}

// The local copy into an open remote file, whole; errors name the step and the path.
asio::awaitable<Done> copy_up(detail::LocalFile& source, RemoteFile& target, const std::string& copy_shown, const std::string& shown) {
    auto buffer = std::make_shared<detail::ChunkBuffer>(edit_chunk_bytes);
    for (;;) {
        auto read = co_await source.read(buffer);
        if (!read) co_return std::unexpected("read local failed: " + copy_shown + ": " + read.error());
        if (*read == 0) co_return Done();
        std::string_view rest(buffer->data(), *read);
        while (!rest.empty()) {
            auto taken = co_await target.write(rest);
            if (!taken) co_return std::unexpected("write failed: " + shown + ": " + taken.error());
            if (*taken == 0) co_return std::unexpected("write failed: " + shown + ": write zero byte into writer");
            rest.remove_prefix(*taken);
        }
    }
}

// The copy into an open remote file, which is closed after; errors name the step and `shown`.
asio::awaitable<Done> send_version(command::AppContext& app, RemoteFile& target, const EditCopy& edit, const std::string& shown) {
    const auto copy_shown = util::utf8_lossy(edit.copy.native());
    auto source = co_await detail::LocalFile::open_for_reading(app.runtime.blocking_pool(), edit.copy);
    if (!source) co_return std::unexpected("read local failed: " + copy_shown + ": " + source.error());
    auto copied = co_await copy_up(*source, target, copy_shown, shown);
    co_await source->close();
    if (!copied) co_return copied;
    if (auto flushed = co_await target.flush(); !flushed) co_return std::unexpected("flush failed: " + shown + ": " + flushed.error());
    if (auto closed = co_await target.close(); !closed) co_return std::unexpected("close remote failed: " + shown + ": " + closed.error());
    co_return Done();
}

// A note when the version was written over the file in place.
using Uploaded = std::expected<std::optional<std::string>, std::string>;

asio::awaitable<Uploaded> upload_version(command::AppContext& app, const SftpConnection& connection, const EditCopy& edit) {
    const auto& sftp = connection.sftp();
    const auto shown = util::utf8_lossy(edit.target);
    const auto create_label = "create remote: " + shown;
    // The mode the target has now, should it have been changed on the server since the open.
    auto now = co_await sftp.metadata(edit.target);
    const auto permissions = now && now->permissions ? std::optional(*now->permissions & 07777u) : edit.permissions;
    auto temporary = co_await with_sftp_timeout(create_label, detail::create_temporary_beside(sftp, edit.target, permissions));
    if (!temporary) {
        if (!detail::creation_refused(temporary.error())) co_return std::unexpected(temporary.error());
        // A folder the user may not write, around a file the user may: the save goes in place.
        auto existing = co_await with_sftp_timeout(create_label, sftp.overwrite(edit.target));
        if (!existing) co_return std::unexpected(temporary.error());
        auto sent = co_await send_version(app, *existing, edit, shown);
        if (!sent) co_return std::unexpected(sent.error());
        co_return std::string(detail::in_place_note);
    }
    auto record = co_await detail::record_temporary(app.runtime, connection.server_id(), temporary->path);
    auto done = co_await send_version(app, temporary->file, edit, shown);
    bool gone = false;
    if (done) {
        auto replaced = co_await detail::replace_remote(sftp, temporary->path, edit.target);
        // Renamed, or kept and named in the error.
        gone = replaced || replaced.error().temporary_kept;
        if (!replaced) done = std::unexpected(std::move(replaced.error().error));
    }
    if (!gone) {
        gone = co_await detail::remove_temporary(sftp, temporary->path);
        if (!gone) done = std::unexpected(detail::naming_left_temporary(done.error(), temporary->path));
    }
    if (record && gone) co_await detail::drop_temporary_record(app.runtime, connection.server_id(), *record);
    if (!done) co_return std::unexpected(done.error());
    co_return std::nullopt;
}

void remove_folder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

std::optional<std::int64_t> copy_write_time(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

asio::awaitable<void> sftp_edit_upload_back(command::AppContext& app, EditCopy edit, std::weak_ptr<SftpConnection> connection,
                                            EditWatchTimes times) {
    const std::string edit_id = edit.folder.filename().native();
    auto keep = [copy = edit.copy, edit_id]() -> std::optional<std::filesystem::path> {
        auto kept = detail::keep_unsent_edit(copy, edit_id);
        return kept ? std::optional(*kept) : std::nullopt;
    };
    // The version the watcher last saw settle, and the last one known to be on the server: the
    // downloaded copy is, until it changes.
    std::optional<WriteTime> baseline = edit.written_at;
    std::optional<WriteTime> on_server = baseline;
    // Where the last version that failed is kept, while no later one has been sent.
    std::optional<std::filesystem::path> kept;
    std::uint32_t misses = 0;
    bool copy_gone = false;
    for (;;) {
        co_await sleep_for(times.poll);
        auto held = connection.lock();
        if (!held) break;
        auto current = copy_write_time(edit.copy);
        if (!current) {
            if (++misses >= times.misses_to_end) {
                copy_gone = true;
                break;
            }
            continue;
        }
        misses = 0;
        if (baseline && *baseline == *current) continue;
        co_await sleep_for(times.settle);
        if (copy_write_time(edit.copy) != current) continue;  // still being written
        // Before the upload: a version that fails is tried again only once it changes again.
        baseline = current;
        auto uploaded = co_await upload_version(app, *held, edit);
        if (uploaded) {
            on_server = current;
            if (kept) {
                auto drop = [edit_id] {  // the pool runs jobs that give a value
                    detail::drop_unsent_edit(edit_id);
                    return true;
                };
                (void)co_await command::run_blocking(app.runtime, drop);
                kept.reset();
            }
            emit_edit_event(app.events, "sftp-edit-uploaded", "", edit.remote, std::nullopt, *uploaded);
        } else {
            // Kept at once, out of the runtime folder that a logout clears: the program may quit
            // before another save, and the user then knows where the work is.
            kept = co_await command::run_blocking(app.runtime, keep);
            emit_edit_event(app.events, "sftp-edit-error", uploaded.error(), edit.remote, kept ? *kept : edit.copy);
        }
    }

    // A save that never reached the server is the user's only copy of that work.
    const auto now = copy_gone ? std::nullopt : copy_write_time(edit.copy);
    const bool unsaved = now ? now != on_server : baseline != on_server;
    if (!unsaved) {
        remove_folder(edit.folder);
        co_return;
    }
    // A copy that is gone left its last failed version kept; one still there is kept as it is now.
    if (!copy_gone) kept = co_await command::run_blocking(app.runtime, keep);
    if (kept) remove_folder(edit.folder);
    const auto where = kept ? *kept : copy_gone ? edit.folder
                                                : edit.copy;
    emit_edit_event(app.events, "sftp-edit-error", "the last save was not uploaded", edit.remote, where);
}

}  // namespace quorvane::sftp
