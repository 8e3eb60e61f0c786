#pragma once
#include "command/call.h"

namespace quorvane::sftp {

// Task: serverId → {"id", "home"} of a new connection of its own.
boost::asio::awaitable<command::Result> sftp_connect(const command::Call& call);
// Task: id → null; an unknown id is no error.
boost::asio::awaitable<command::Result> sftp_disconnect(const command::Call& call);
// Task: id, cancel → null; an unknown id is no error.
boost::asio::awaitable<command::Result> sftp_set_cancel(const command::Call& call);
// Task: id, path → the folder's entries, folders first.
boost::asio::awaitable<command::Result> sftp_list(const command::Call& call);
// Tasks: id and from, to / path / path, isDir → null.
boost::asio::awaitable<command::Result> sftp_rename(const command::Call& call);
boost::asio::awaitable<command::Result> sftp_mkdir(const command::Call& call);
boost::asio::awaitable<command::Result> sftp_remove(const command::Call& call);
// Tasks: id, remote, local / id, local, remote → null, or the file's error, or for a folder
// "<n> file(s) failed — <last error>". A file or a whole folder; the cancel flag is cleared first.
boost::asio::awaitable<command::Result> sftp_download(const command::Call& call);
boost::asio::awaitable<command::Result> sftp_upload(const command::Call& call);

}  // namespace quorvane::sftp
