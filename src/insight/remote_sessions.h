#pragma once
// The agent session list and a session's message log on a saved server, read over SFTP.
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "insight/agent_sessions.h"
#include "sftp/sftp.h"

namespace quorvane::insight {

// The sessions of the three agents' stores below the server's home folder, newest first, at most
// 60. Reports no error: what cannot be read is left out.
boost::asio::awaitable<std::vector<AgentSessionInfo>> agent_sessions_scan_remote(const sftp::SftpClient& client);

// Whether `path` may be read as a session log below the remote `home`: inside one of the three
// stores by its text, no ".." piece, a name ending in ".jsonl".
bool is_remote_session_log_path(std::string_view home, std::string_view path);

// The log of the session file at `path` on the server; "path outside agent session stores",
// "open <path>: …", "stat <path>: …" or "seek failed".
boost::asio::awaitable<std::expected<std::vector<SessionMessage>, std::string>> session_log_read_remote(
    const sftp::SftpClient& client, std::string path);

}  // namespace quorvane::insight
