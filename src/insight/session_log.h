#pragma once
// The last messages of one past agent session, oldest first.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "insight/agent_sessions.h"

namespace quorvane::insight {

// Only the last part of a log is read, and only its last messages are kept.
inline constexpr std::uint64_t session_log_tail_bytes = 256 * 1024;
inline constexpr std::size_t session_log_message_limit = 80;

// The messages of the JSON lines of any of the three agents, the last 80 kept. Never fails.
std::vector<SessionMessage> parse_session_log(std::string_view text);

// The log of the session file at `path`, which must lie in one of the agents' stores below the
// profile folder. The check is made on the file that was opened, so no link swapped in afterwards
// changes what is read.
std::expected<std::vector<SessionMessage>, std::string> session_log_read(const std::string& path);

// The text of a tail read from `offset`: the first line, cut by the window, is dropped.
std::string session_log_tail_text(std::string_view bytes, bool from_start);

// [{"role":…,"text":…},…]
Json write_session_message(const std::vector<SessionMessage>& log);

}  // namespace quorvane::insight
