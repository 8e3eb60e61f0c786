#pragma once
#include "app/call.h"

namespace quorvane::ssh {

// Task: params (ConnectParams) → the new session's id.
boost::asio::awaitable<app::Result> ssh_connect(const app::Call& call);

}  // namespace quorvane::ssh
