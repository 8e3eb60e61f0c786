#include <sys/stat.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>

#include "command/runtime.h"
#include "sftp/detail/local_file.h"
#include "sftp/detail/replace_remote.h"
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

void emit_edit_event(EventSink& events, std::string_view event, std::string error, const std::string& remote) {
    Json payload;
    payload["error"] = std::move(error);
    payload["name"] = util::utf8_lossy(remote);
    events.emit(every_window, event, payload);
}

// The local copy into an open remote file, whole.
asio::awaitable<Done> copy_up(detail::LocalFile& source, RemoteFile& target) {
    auto buffer = std::make_shared<detail::ChunkBuffer>(edit_chunk_bytes);
    for (;;) {
        auto read = co_await source.read(buffer);
        if (!read) co_return std::unexpected(read.error());
        if (*read == 0) co_return Done();
        std::string_view rest(buffer->data(), *read);
        while (!rest.empty()) {
            auto taken = co_await target.write(rest);
            if (!taken) co_return std::unexpected(taken.error());
            if (*taken == 0) co_return std::unexpected(std::string("write zero byte into writer"));
            rest.remove_prefix(*taken);
        }
    }
}

// Up to a closed temporary file; `created` says whether there is one of ours to clean away.
asio::awaitable<Done> send_version(command::AppContext& app, const SftpClient& sftp, const EditCopy& edit, const std::string& temporary,
                                   bool& created) {
    auto source = co_await detail::LocalFile::open_for_reading(app.runtime.blocking_pool(), edit.copy);
    if (!source) co_return std::unexpected(source.error());
    auto target = co_await with_sftp_timeout("create remote", sftp.create(temporary));
    if (!target) co_return std::unexpected(target.error());
    created = true;
    auto copied = co_await copy_up(*source, *target);
    co_await source->close();
    if (!copied) co_return copied;
    if (auto flushed = co_await target->flush(); !flushed) co_return flushed;
    co_return co_await target->close();
}

asio::awaitable<Done> upload_version(command::AppContext& app, const SftpClient& sftp, const EditCopy& edit) {
    const auto temporary = edit.remote + ".qvpart";
    bool created = false;
    auto sent = co_await send_version(app, sftp, edit, temporary, created);
    if (!sent) {
        if (created) (void)co_await with_sftp_timeout("remove", sftp.remove_file(temporary));
        co_return sent;
    }
    co_return co_await detail::replace_remote(sftp, temporary, edit.remote);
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
    // The version the watcher last saw settle, and the last one known to be on the server: the
    // downloaded copy is, until it changes.
    std::optional<WriteTime> baseline = edit.written_at;
    std::optional<WriteTime> on_server = baseline;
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
        auto uploaded = co_await upload_version(app, held->sftp(), edit);
        if (uploaded) {
            on_server = current;
            emit_edit_event(app.events, "sftp-edit-uploaded", "", edit.remote);
        } else {
            emit_edit_event(app.events, "sftp-edit-error", uploaded.error(), edit.remote);
        }
    }

    // A save that never reached the server is the user's only copy of that work.
    const auto now = copy_gone ? std::nullopt : copy_write_time(edit.copy);
    const bool unsaved = now ? now != on_server : baseline != on_server;
    if (!unsaved) {
        remove_folder(edit.folder);
        co_return;
    }
    const auto kept = util::utf8_lossy((copy_gone ? edit.folder : edit.copy).native());
    emit_edit_event(app.events, "sftp-edit-error", "the last save was not uploaded; it is kept in " + kept, edit.remote);
}

}  // namespace quorvane::sftp
