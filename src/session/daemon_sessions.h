#pragma once
// The process-wide set of ids of sessions held by the background daemon. The daemon client enters an
// id when it attaches such a session; nothing takes ids out while the application runs, so a session
// stays known as daemon-held after it has ended.
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::session {

void register_daemon_session(const std::string& id);

bool is_daemon_session(std::string_view id);

// A copy of every id in the set, taken under its lock.
std::vector<std::string> daemon_session_ids();

}  // namespace quorvane::session
