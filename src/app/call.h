#pragma once
// What a command handler is given and returns. Components include this to write their handlers;
// the dispatcher and its table live in app/commands.h.
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>

#include "app/app_context.h"
#include "app/command_args.h"
#include "util/json.h"

namespace quorvane::app {

using Result = std::expected<Json, std::string>;

// What a command's body sees: its checked arguments, the shared state, and the calling window.
struct Call {
    const Args& args;
    AppContext& app;
    const std::string& window;
};

// Inline commands answer before the dispatcher returns, on the thread that delivered the request.
using InlineHandler = Result (*)(const Call&);
// Tasks run on the async runtime; the Call outlives the awaited body.
using TaskHandler = boost::asio::awaitable<Result> (*)(const Call&);

}  // namespace quorvane::app
