#pragma once
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

struct Command {
    std::string_view name;
    std::vector<ArgSpec> args;
    std::variant<InlineHandler, TaskHandler> handler;

    bool runs_inline() const { return std::holds_alternative<InlineHandler>(handler); }
};

// The one table of every front-end command.
const std::vector<Command>& command_table();

const Command* find_command(std::string_view name);

}  // namespace quorvane::app
