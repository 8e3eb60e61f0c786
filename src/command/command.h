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
    // For a task: the string argument whose value orders it. Tasks with the same value run one after
    // another in the order their requests came, as a session's keystrokes must; empty for a task
    // that may overlap any other.
    std::string_view in_order_of = {};

    bool runs_inline() const { return std::holds_alternative<InlineHandler>(handler); }
};

}  // namespace quorvane::command
