#pragma once
#include <boost/asio/awaitable.hpp>

namespace quorvane::command {
struct AppContext;
}

namespace quorvane::daemon {

// The stored `useDaemon` setting, read afresh on the blocking pool; false when the stored
// configuration cannot be read.
boost::asio::awaitable<bool> use_daemon_setting(command::AppContext& app);

}  // namespace quorvane::daemon
