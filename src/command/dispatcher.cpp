#include "command/dispatcher.h"

#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command/runtime.h"

namespace quorvane::command {
namespace {

// The dispatcher is the last guard: an exception from a body becomes an error answer and a log line.
std::string internal_error_text(std::string_view command, const char* what) {
    std::fprintf(stderr, "quorvane: command %.*s failed: %s\n", int(command.size()), command.data(), what);
    return "internal error in " + std::string(command) + ": " + what;
}

Result run_inline(AppContext& app, const Command& command, const Request& request) {
    try {
        return command.run(app, request.payload, request.window);
    } catch (const std::exception& e) {
        return std::unexpected(internal_error_text(command.name, e.what()));
    }
}

boost::asio::awaitable<void> run_task(AppContext& app, const Command& command, Request request) {
    Result result;
    try {
        result = co_await command.start(app, request.payload, request.window);
    } catch (const std::exception& e) {
        result = std::unexpected(internal_error_text(command.name, e.what()));
    }
    request.reply(result);
}

// Read before the task is spawned, since tasks start in any order once spawned. A request without
// the argument is not held back: taking its arguments answers the error.
std::optional<std::string> order_key(const Command& command, const Request& request) {
    if (command.in_order_of.empty() || !request.payload.json.is_object()) return std::nullopt;
    auto value = request.payload.json.find(std::string(command.in_order_of));
    if (value == request.payload.json.end() || !value->is_string()) return std::nullopt;
    return std::string(command.in_order_of) + '=' + value->get<std::string>();
}

}  // namespace

void invoke_handler(AppContext& app, const Command& command, Request request) {
    if (command.runs_inline()) {
        request.reply(run_inline(app, command, request));
    } else if (auto key = order_key(command, request)) {
        app.runtime.spawn_in_order(std::move(*key), run_task(app, command, std::move(request)));
    } else {
        app.runtime.spawn(run_task(app, command, std::move(request)));
    }
}

std::string command_not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace quorvane::command
