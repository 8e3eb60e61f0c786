/*
 * Hands the configuration load to run_blocking and resumes with the flag; a failed load gives
 * false before settings is read.
 */
#include "daemon/use_daemon.h"

#include "command/app_context.h"
#include "command/runtime.h"
#include "config/store.h"

namespace quorvane::daemon {

boost::asio::awaitable<bool> use_daemon_setting(command::AppContext& app) {
    auto read = [] {
        auto config = config::load_store();
        return config && config->settings.useDaemon;
    };
    co_return co_await command::run_blocking(app.runtime, std::move(read));
}

}  // namespace quorvane::daemon
