#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "command/command_args.h"
#include "util/json.h"

namespace quorvane::app {

// One request as the stdio and serve hosts read it from a line or a WebSocket message:
// {"id":…,"cmd":"…","args":…,"window":"…"}.
struct HostRequest {
    Json id;  // a number, a string or null: what the answer carries back
    std::string command;
    command::Payload payload;
    std::optional<std::string> window;  // when given as a string
};

// A message that is no request, answered with the id it carried when that could be read, else null.
struct RequestFault {
    Json id;
    std::string text;
};

// Reads the message without running anything; bounded in nesting, so no message can exhaust the stack.
std::expected<HostRequest, RequestFault> read_host_request(std::string_view message);

}  // namespace quorvane::app
