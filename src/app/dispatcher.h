#pragma once
#include <functional>
#include <string>

#include "app/command_args.h"
#include "app/commands.h"

namespace quorvane::app {

// Sends the one answer of a request: a JSON value or an error text.
using Reply = std::function<void(const Result&)>;

struct Request {
    std::string command;
    Payload payload;
    std::string window = "main";
    Reply reply;
};

// Matches the request against the command table. False when no command has that name: nothing has
// been answered and the host replies "Command <name> not found". True when a command took charge:
// an inline command has answered already, a task will answer exactly once when it ends.
bool invoke_handler(AppContext& app, Request request);

// The host's text for a name that matched nothing.
std::string command_not_found_text(std::string_view name);

}  // namespace quorvane::app
