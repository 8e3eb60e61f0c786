#pragma once
#include "command/call.h"

namespace quorvane::sftp {

// Task: serverId, script → the program's remote path. Writes `script` as ~/.quorvane/quorvane
// (folder 0700, program 0755) on the saved server and puts that folder first on the PATH of the
// user's existing ~/.bashrc and ~/.zshrc, once: a file that holds the marker is left alone.
boost::asio::awaitable<command::Result> install_remote_bridge(const command::Call& call);

}  // namespace quorvane::sftp
