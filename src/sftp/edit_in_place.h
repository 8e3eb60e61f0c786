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
#include "sftp/local_desktop.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_manager.h"

namespace quorvane::sftp {

// What opening a remote file in the local editor is given: the open connections and the desktop.
struct EditOpening {
    SftpManager& connections;
    LocalDesktop& desktop;
};

// Task: id, path → the local copy's path. The copy lies in $XDG_RUNTIME_DIR/quorvane-edit/<uuid>/
// (folders 0700, the copy 0600) and opens with the desktop's default handler for its type. The
// path's links are resolved first: the edit goes to the file they lead to.
boost::asio::awaitable<command::Result> sftp_edit_open(EditOpening& given, const command::CallWith<SftpPathArgs>& call);

// A file's last-write time in nanoseconds since 1970, so two saves within one second still differ;
// nullopt when it cannot be read.
std::optional<std::int64_t> copy_write_time(const std::filesystem::path& path);

struct EditCopy {
    std::filesystem::path folder;  // this edit's own, removed with the copy at the end
    std::filesystem::path copy;
    std::string remote;  // as the window named it: the events' "name"
    // The file every version replaces: `remote` with its links resolved, so that a link stays a
    // link and the file it points to gets the edit.
    std::string target;
    // The target's mode bits when it was opened, kept by every version; nullopt when the server
    // did not say, and its default mode applies.
    std::optional<std::uint32_t> permissions;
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
// settle, sending "sftp-edit-uploaded" {error, name} or "sftp-edit-error" {error, name, kept} to
// every window. A version that fails is kept at once among the unsent edits of the data folder
// (detail/unsent_edits.h), and "kept" names where, until a later version is sent. Ends when the
// connection is gone or the copy was unreadable at `misses_to_end` polls in a row; a last save
// that was not sent is kept the same way and named by a last "sftp-edit-error", and the folder
// goes (it stays, and is named, only when the save could not be kept).
boost::asio::awaitable<void> sftp_edit_upload_back(command::AppContext& app, EditCopy edit, std::weak_ptr<SftpConnection> connection,
                                                   EditWatchTimes times = {});

}  // namespace quorvane::sftp
