#pragma once
// What a command handler is given and returns. Components include this to write their handlers;
// a host's dispatcher runs them from its command table.
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>

#include "command/app_context.h"
#include "command/command_args.h"
#include "util/json.h"

namespace quorvane::command {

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

}  // namespace quorvane::command
