#pragma once
// The page's command that installs a local public key on a saved server.
#include "command/call.h"

namespace quorvane::key_deploy {

struct DeployPublicKeyArgs {
    std::string server_id;
    std::string key_path;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &DeployPublicKeyArgs::server_id),
                          command::path_arg("keyPath", &DeployPublicKeyArgs::key_path)};
    }
};

// deploy_public_key {serverId, keyPath} -> "added" | "exists"
boost::asio::awaitable<command::Result> deploy_public_key(const command::CallWith<DeployPublicKeyArgs>& call);

}  // namespace quorvane::key_deploy
