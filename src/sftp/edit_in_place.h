#pragma once
// A remote file opened in the user's own editor: downloaded into a private folder of its own and
// sent back each time it is saved, while the SFTP window's connection lasts.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "command/call.h"
#include "sftp/sftp_manager.h"

namespace quorvane::sftp {

// Task: id, path → the local copy's path. The copy lies in $XDG_RUNTIME_DIR/quorvane-edit/<uuid>/
// (folders 0700, the copy 0600) and opens with the desktop's default handler for its type.
boost::asio::awaitable<command::Result> sftp_edit_open(const command::Call& call);

// A file's last-write time in nanoseconds since 1970, so two saves within one second still differ;
// nullopt when it cannot be read.
std::optional<std::int64_t> copy_write_time(const std::filesystem::path& path);

struct EditCopy {
    std::filesystem::path folder;  // this edit's own, removed with the copy at the end
    std::filesystem::path copy;
    std::string remote;
    // copy_write_time of the complete copy, read before the editor starts: an editor that saves
    // at once must not change the copy before the version the server holds is known.
    std::optional<std::int64_t> written_at;
};

struct EditWatchTimes {
    std::chrono::milliseconds poll{2000};
    std::chrono::milliseconds settle{400};
    std::uint32_t misses_to_end = 3;
};

// Polls the copy and uploads every version whose last-write time has stood still across the
// settle, sending "sftp-edit-uploaded" or "sftp-edit-error" {error, name} to every window. Ends
// when the connection is gone or the copy was unreadable at `misses_to_end` polls in a row. The
// folder is removed then only when the last version seen reached the server; otherwise it stays
// and a last "sftp-edit-error" names where.
boost::asio::awaitable<void> sftp_edit_upload_back(command::AppContext& app, EditCopy edit, std::weak_ptr<SftpConnection> connection,
                                                   EditWatchTimes times = {});

}  // namespace quorvane::sftp
