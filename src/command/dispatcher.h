#pragma once
#include <functional>
#include <string>

#include "command/command.h"
#include "command/command_args.h"

namespace quorvane::command {

// Sends the one answer of a request: a JSON value or an error text.
using Reply = std::function<void(const Result&)>;

struct Request {
    std::string command;
    Payload payload;
    std::string window = "main";
    Reply reply;
};

// Runs `command` for the request: an inline command has answered when this returns, a task answers
// exactly once when it ends.
void invoke_handler(AppContext& app, const Command& command, Request request);

// The host's text for a name that matched nothing.
std::string command_not_found_text(std::string_view name);

}  // namespace quorvane::command
