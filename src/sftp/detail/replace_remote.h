#pragma once
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "sftp/sftp.h"

namespace quorvane::sftp::detail {

struct RemoteTemporary {
    std::string path;
    RemoteFile file;
};

// A temporary file beside `target`, made by this call with SSH_FXF_EXCL under a random name, so
// it can never be a file of the user's. Given `permissions`, they are set once more on the empty
// file, since the server's umask narrows what it creates; without, the server's default mode
// applies. The error is the server's text.
boost::asio::awaitable<std::expected<RemoteTemporary, std::string>> create_temporary_beside(
    const SftpClient& sftp, const std::string& target, std::optional<std::uint32_t> permissions);

// Why a complete temporary file did not become its target. `temporary_kept` says the temporary
// file holds the only new copy on the server and must stay; the error then says where both
// versions are. Otherwise the target is as it was and the temporary file is the caller's to remove.
struct ReplaceFailure {
    std::string error;
    bool temporary_kept = false;
};

// Moves a complete temporary file onto its target, replacing it. With the server's one-step
// rename a failed rename leaves the old target in place. Without it an old file is first renamed
// aside to a hidden name of its own and put back when the rename fails, so the server never ends
// up without a complete version. Errors: "finalize (rename): <target>: …" (`target` as given).
boost::asio::awaitable<std::expected<void, ReplaceFailure>> replace_remote(const SftpClient& sftp, const std::string& temporary,
                                                                           const std::string& target);

// Said of a file written over in place, because its folder takes no temporary file beside it: a
// failure midway leaves it cut off, as any program that writes in place would.
inline constexpr std::string_view in_place_note = "written in place, not atomically: its folder takes no temporary file";

// Whether a failed "create remote" step was the server refusing the folder to this user, the one
// case in which the file is written in place instead.
bool creation_refused(std::string_view error);

// Removes a temporary file that a failed transfer or save leaves, under the removal limit; whether
// it is gone.
boost::asio::awaitable<bool> remove_temporary(const SftpClient& sftp, const std::string& temporary);

// The error of a transfer or save that left its temporary file on the server, naming it.
std::string naming_left_temporary(const std::string& error, const std::string& temporary);

}  // namespace quorvane::sftp::detail
