#pragma once
// The plan limits of the agent accounts: the claude account's windows from the vendor's usage
// endpoint, and the codex account's from the rate-limit snapshots in its session logs.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace quorvane::insight {

struct LimitWindow {
    double used_percent = 0;                   // 0 to 100
    std::optional<std::int64_t> resets_at_ms;  // milliseconds since 1970 UTC
};

struct PlanUsage {
    bool available = false;
    std::string plan;
    std::optional<LimitWindow> session;  // five hours
    std::optional<LimitWindow> weekly;   // seven days
};

struct AgentPlan {
    std::string agent;  // "claude" or "codex"
    std::string plan;
    std::optional<LimitWindow> session;
    std::optional<LimitWindow> weekly;
};

// Where the account's token is sent. The program always uses `vendor_usage_endpoint()`, whose origin
// is fixed when the program is built; tests name a local server and the authority that signed it.
struct UsageEndpoint {
    std::string origin;   // "https://host[:port]"; the path "/api/oauth/usage" is appended
    std::string ca_file;  // certificate authorities to trust instead of the system's; empty for those
};
UsageEndpoint vendor_usage_endpoint();

// Reads the claude credentials afresh and asks the endpoint once. Blocking, at most about 10 s.
// Errors: "no home dir", "plan usage: …", "plan usage parse: …".
std::expected<PlanUsage, std::string> plan_usage_fetch(const UsageEndpoint& endpoint = vendor_usage_endpoint());

// One window of the usage answer; `value` is null when the member is missing.
std::optional<LimitWindow> parse_limit_window(const Json* value);

// Writes `key`: null, or {"usedPercent":…,"resetsAtMs":…|null}.
void write_limit_window(Json& object, std::string_view key, const std::optional<LimitWindow>& window);

Json plan_usage_json(const PlanUsage& usage);

// The claude entry when its fetch answers available, then the codex entry from the newest rate-limit
// snapshot in the five newest codex session logs. Never fails.
std::vector<AgentPlan> codex_rate_limits(const UsageEndpoint& endpoint = vendor_usage_endpoint());

Json agent_plans_json(const std::vector<AgentPlan>& plans);

}  // namespace quorvane::insight
