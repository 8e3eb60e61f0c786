#pragma once
#include <string_view>
#include <variant>
#include <vector>

#include "command/call.h"

namespace quorvane::command {

// One row of a command table: the name the page calls, the arguments it takes, and its handler.
struct Command {
    std::string_view name;
    std::vector<ArgSpec> args;
    std::variant<InlineHandler, TaskHandler> handler;

    bool runs_inline() const { return std::holds_alternative<InlineHandler>(handler); }
};

}  // namespace quorvane::command
