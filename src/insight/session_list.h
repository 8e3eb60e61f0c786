#pragma once
// The agent sessions that ran on this machine lately, newest first.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "insight/agent_sessions.h"

namespace quorvane::insight {

// A session file found by a scan, before it is read.
struct SessionCandidate {
    std::string path;
    std::uint64_t mtime_ms = 0;
    AgentKind agent = AgentKind::Claude;
};

// Orders candidates newest first; equal times keep their order of collection.
void sort_newest_first(std::vector<SessionCandidate>& candidates);

// At most this many sessions are listed, and this much of each file's head is read.
inline constexpr std::size_t session_list_limit = 60;
inline constexpr std::size_t session_head_bytes = 48 * 1024;

// The sessions of the three agents' stores below the profile folder: "no home dir" without one.
std::expected<std::vector<AgentSessionInfo>, std::string> agent_sessions_scan();

}  // namespace quorvane::insight
