#pragma once
// Runs a command's body as its row does: its arguments decoded from `args` first, the first
// argument that does not decode answering the error.
#include <string>

#include "command/call.h"
#include "run_task.h"

namespace quorvane::test {

template <class A>
command::Result call_command(command::TaskBody<A> body, command::AppContext& app, const std::string& window,
                             const Json& args) {
    auto taken = command::decode<A>("test", {args});
    if (!taken) return std::unexpected(taken.error());
    return run_task(body(command::CallWith<A>{{app, window}, *taken}));
}

// The same for a body that is also given a bound value, as its row binds it.
template <class A, class D>
command::Result call_command(command::BoundTaskBody<A, D> body, D& given, command::AppContext& app, const std::string& window,
                             const Json& args) {
    auto taken = command::decode<A>("test", {args});
    if (!taken) return std::unexpected(taken.error());
    return run_task(body(given, command::CallWith<A>{{app, window}, *taken}));
}

}  // namespace quorvane::test
