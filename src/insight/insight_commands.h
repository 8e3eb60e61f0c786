/*
 * Declares the commands and the argument structs they read. Each struct's fields() pairs the names
 * used in the page's call with the members that receive the values, so a renamed key must change
 * there and in the page together. plan_usage uses the waiting pool, and the commands that work on
 * a server await SFTP or a remote probe instead of a pool job.
 */
#pragma once
// The page's commands about the agents' usage, plan limits, past sessions and worktrees. Each runs
// its work on the blocking pool.
#include "command/call.h"

namespace quorvane::insight {

struct UsageReportArgs {
    std::vector<std::string> projects;
    static constexpr auto fields() {
        return std::tuple{command::arg("projects", &UsageReportArgs::projects)};
    }
};

struct SessionLogLocalArgs {
    std::string path;
    static constexpr auto fields() {
        return std::tuple{command::path_arg("path", &SessionLogLocalArgs::path)};
    }
};

// The page's key "serverId" fills server_id. Without it, or with an empty one, the path is probed
// on this machine; otherwise on that server.
struct WorktreeProbeArgs {
    std::string path;
    std::optional<std::string> server_id;
    static constexpr auto fields() {
        return std::tuple{command::path_arg("path", &WorktreeProbeArgs::path),
                          command::arg("serverId", &WorktreeProbeArgs::server_id)};
    }
};

struct UsageRemoteArgs {
    std::string server_id;
    // Left out by the page, this is handled as an empty list.
    std::optional<std::vector<std::string>> projects;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &UsageRemoteArgs::server_id),
                          command::arg("projects", &UsageRemoteArgs::projects)};
    }
};

struct InsightServerArgs {
    std::string server_id;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &InsightServerArgs::server_id)};
    }
};

// The path is one on the server, not on this machine. It is checked against the agents' stores
// below the server's home before it is opened.
struct SessionLogRemoteArgs {
    std::string server_id;
    std::string path;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &SessionLogRemoteArgs::server_id),
                          command::path_arg("path", &SessionLogRemoteArgs::path)};
    }
};

boost::asio::awaitable<command::Result> usage_report(const command::CallWith<UsageReportArgs>& call);              // projects → UsageReport
// Succeeds with available set to false when no usable credentials are found.
boost::asio::awaitable<command::Result> plan_usage(const command::Call& call);                                     // → PlanUsage
// Has no error of its own to report; an account that gives nothing is left out of the list.
boost::asio::awaitable<command::Result> agent_plans(const command::Call& call);                                    // → [AgentPlan]
boost::asio::awaitable<command::Result> claude_sessions_local(const command::Call& call);                          // → [AgentSessionInfo]
boost::asio::awaitable<command::Result> session_log_local(const command::CallWith<SessionLogLocalArgs>& call);     // path → [SessionMessage]
boost::asio::awaitable<command::Result> worktree_probe(const command::CallWith<WorktreeProbeArgs>& call);          // path, serverId? → WorktreeInfo
boost::asio::awaitable<command::Result> usage_remote(const command::CallWith<UsageRemoteArgs>& call);              // serverId, projects? → UsageReport
boost::asio::awaitable<command::Result> claude_sessions_remote(const command::CallWith<InsightServerArgs>& call);  // serverId → [AgentSessionInfo]
// May read the file twice, since a failed attempt on a live connection is repeated on a new one.
boost::asio::awaitable<command::Result> session_log_remote(const command::CallWith<SessionLogRemoteArgs>& call);   // serverId, path → [SessionMessage]

}  // namespace quorvane::insight
