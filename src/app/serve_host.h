#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "command/app_context.h"

namespace quorvane::app {

struct ServeOptions {
    std::optional<std::uint16_t> port;  // any free port when absent
    // Runs once the shared state exists, before the first request is read.
    std::function<void(command::AppContext&)> on_started;
};

// The test host: the page and the dispatcher over HTTP and a WebSocket on 127.0.0.1, guarded by a
// fresh random token per launch and an Origin check. Prints the page's address with the token on
// standard output, then serves until SIGINT or SIGTERM; returns the exit code.
int run_serve_host(const ServeOptions& options);

}  // namespace quorvane::app
