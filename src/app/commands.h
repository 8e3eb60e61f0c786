#pragma once
#include <string_view>
#include <variant>
#include <vector>

#include "app/call.h"

namespace quorvane::app {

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
