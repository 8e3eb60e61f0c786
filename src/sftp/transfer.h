#pragma once
// One file up or down over an SFTP window's connection, written under a hidden temporary name
// beside the target, made new for it, and renamed onto the target only once complete with the
// source's permission bits; on a failure the temporary file is removed, or named in the error when
// it stays. An upload writes through a link to the file it leads to, and writes over a file in
// place where its folder takes no new file (its "sftp-file-done" then carries a note). Each call
// sends its "sftp-progress" events and exactly one "sftp-file-done", whatever the outcome.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <string>

#include "command/app_context.h"
#include "sftp/sftp_manager.h"

namespace quorvane::sftp {

// The part of a remote path after its last "/" (the whole path when it holds none).
std::string transfer_display_name(std::string_view remote_path);

// `size` is what the caller found before the call; `index` and `count` place the file in its batch.
boost::asio::awaitable<std::expected<void, std::string>> sftp_upload_file(command::AppContext& app, SftpConnection& connection,
                                                                          std::string id, std::string local, std::string remote,
                                                                          std::uint64_t size, std::uint64_t index, std::uint64_t count);

boost::asio::awaitable<std::expected<void, std::string>> sftp_download_file(command::AppContext& app, SftpConnection& connection,
                                                                            std::string id, std::string remote, std::string local,
                                                                            std::uint64_t size, std::uint64_t index, std::uint64_t count);

}  // namespace quorvane::sftp
