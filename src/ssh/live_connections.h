#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace quorvane::ssh {

class Connection;

// Publishes a terminal session's connection under its saved server id. The registry holds it
// without owning it: it disappears once nobody else holds it.
void register_live_connection(std::string_view server_id, const std::shared_ptr<Connection>& connection);

// The oldest still-open connection published under `server_id`, or null.
std::shared_ptr<Connection> find_live_connection(std::string_view server_id);

}  // namespace quorvane::ssh
