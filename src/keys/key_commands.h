#pragma once
// The page's commands for the user's own SSH keys.
#include "command/call.h"

namespace quorvane::keys {

struct GenerateSshKeyArgs {
    std::string name;
    std::string comment;
    std::string passphrase;
    static constexpr auto fields() {
        return std::tuple{command::arg("name", &GenerateSshKeyArgs::name),
                          command::arg("comment", &GenerateSshKeyArgs::comment),
                          command::arg("passphrase", &GenerateSshKeyArgs::passphrase)};
    }
};

// generate_ssh_key {name, comment, passphrase} -> {privatePath, publicKey}
boost::asio::awaitable<command::Result> generate_ssh_key(const command::CallWith<GenerateSshKeyArgs>& call);

}  // namespace quorvane::keys
