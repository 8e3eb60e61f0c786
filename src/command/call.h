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

// What every command's body sees: the shared state and the calling window.
struct Call {
    AppContext& app;
    const std::string& window;
};

// A command's body with its arguments, decoded from the fields A declares.
template <class A>
struct CallWith : Call {
    const A& args;
};

// Inline commands answer before the dispatcher returns, on the thread that delivered the request.
template <class A>
using InlineBody = Result (*)(const CallWith<A>&);
// Tasks run on the async runtime; the Call outlives the awaited body.
template <class A>
using TaskBody = boost::asio::awaitable<Result> (*)(const CallWith<A>&);

// The same two kinds of body, also given the value their feature was bound to when the app built its
// table.
template <class A, class D>
using BoundInlineBody = Result (*)(D&, const CallWith<A>&);
template <class A, class D>
using BoundTaskBody = boost::asio::awaitable<Result> (*)(D&, const CallWith<A>&);

using InlineHandler = Result (*)(const Call&);
using TaskHandler = boost::asio::awaitable<Result> (*)(const Call&);
template <class D>
using BoundInlineHandler = Result (*)(D&, const Call&);
template <class D>
using BoundTaskHandler = boost::asio::awaitable<Result> (*)(D&, const Call&);

}  // namespace quorvane::command
