#pragma once
// The page's commands that set and read the coordination registry.
#include <any>
#include <expected>
#include <string>

#include "command/call.h"

namespace quorvane::coord {

command::Result coord_is_enabled(const command::Call& call);
command::Result coord_set_enabled(const command::Call& call);   // `enabled`
command::Result coord_set_approve(const command::Call& call);   // `required`
boost::asio::awaitable<command::Result> coord_set_servers(const command::Call& call);  // `servers`
boost::asio::awaitable<command::Result> coord_reset(const command::Call& call);
boost::asio::awaitable<command::Result> coord_forget(const command::Call& call);    // `sessionId`
boost::asio::awaitable<command::Result> coord_approved(const command::Call& call);  // `reqId`, `decision`

// The `servers` argument: an array of {name, kind, cwd} objects, each member a string.
std::expected<std::any, std::string> read_server_meta_list_arg(const Json& value);

}  // namespace quorvane::coord
