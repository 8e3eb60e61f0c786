#pragma once
// The SFTP window of a saved server: one per server, labelled "sftp-<id>".
#include <string>
#include <string_view>

#include "command/call.h"
#include "config/records.h"
#include "sftp/sftp_commands.h"

namespace quorvane::sftp {

// "<name> — SFTP" for the first server with exactly that id (its host when the name is empty),
// "SFTP — SFTP" when none has it.
std::string sftp_window_title(const config::Config& config, std::string_view server_id);

// Task: serverId → null. Raises the server's open window, or opens one and starts its load guard.
boost::asio::awaitable<command::Result> open_sftp_window(const command::CallWith<SftpServerArgs>& call);

}  // namespace quorvane::sftp
