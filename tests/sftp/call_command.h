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

}  // namespace quorvane::test
