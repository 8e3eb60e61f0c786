#pragma once
#include "command/call.h"

namespace quorvane::ssh {

// Task: params (ConnectParams) → the new session's id.
boost::asio::awaitable<command::Result> ssh_connect(const command::Call& call);

}  // namespace quorvane::ssh
