#pragma once
// The page's commands about the agents' usage and plan limits. Each runs its work on the blocking
// pool.
#include "command/call.h"

namespace quorvane::insight {

boost::asio::awaitable<command::Result> usage_report(const command::Call& call);  // projects → UsageReport
boost::asio::awaitable<command::Result> plan_usage(const command::Call& call);    // → PlanUsage
boost::asio::awaitable<command::Result> agent_plans(const command::Call& call);   // → [AgentPlan]

}  // namespace quorvane::insight
