#pragma once
#include "command/call.h"

namespace quorvane::sftp {

struct InstallRemoteBridgeArgs {
    std::string server_id;
    std::string script;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &InstallRemoteBridgeArgs::server_id),
                          command::arg("script", &InstallRemoteBridgeArgs::script)};
    }
};

// Task: serverId, script → {path, startupFiles}. Writes `script` as ~/.quorvane/quorvane (folder
// 0700, program 0755) on the saved server and puts that folder first on the PATH of the user's
// existing ~/.bashrc and ~/.zshrc, once: a file that holds the marker is left alone. `path` is the
// program's remote path; `startupFiles` tells, for ".bashrc" and ".zshrc", whether the file was
// "missing" (and so not made), already "present" with the marker, "added" to, or "failed" to take
// the block, so the user learns what is left to add by hand.
boost::asio::awaitable<command::Result> install_remote_bridge(const command::CallWith<InstallRemoteBridgeArgs>& call);

}  // namespace quorvane::sftp
