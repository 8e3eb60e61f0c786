#pragma once
// The page's commands about the agents' usage, plan limits, past sessions and worktrees. Each runs
// its work on the blocking pool.
#include "command/call.h"

namespace quorvane::insight {

boost::asio::awaitable<command::Result> usage_report(const command::Call& call);  // projects → UsageReport
boost::asio::awaitable<command::Result> plan_usage(const command::Call& call);    // → PlanUsage
boost::asio::awaitable<command::Result> agent_plans(const command::Call& call);   // → [AgentPlan]
boost::asio::awaitable<command::Result> claude_sessions_local(const command::Call& call);  // → [AgentSessionInfo]
boost::asio::awaitable<command::Result> session_log_local(const command::Call& call);      // path → [SessionMessage]
boost::asio::awaitable<command::Result> worktree_probe(const command::Call& call);         // path, serverId? → WorktreeInfo
boost::asio::awaitable<command::Result> usage_remote(const command::Call& call);  // serverId, projects? → UsageReport
boost::asio::awaitable<command::Result> claude_sessions_remote(const command::Call& call);  // serverId → [AgentSessionInfo]
boost::asio::awaitable<command::Result> session_log_remote(const command::Call& call);  // serverId, path → [SessionMessage]

}  // namespace quorvane::insight
