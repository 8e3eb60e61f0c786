#pragma once
// The page's commands for the user's own SSH keys.
#include "command/call.h"

namespace quorvane::keys {

// generate_ssh_key {name, comment, passphrase} -> {privatePath, publicKey}
boost::asio::awaitable<command::Result> generate_ssh_key(const command::Call& call);

}  // namespace quorvane::keys
