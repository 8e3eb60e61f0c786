#pragma once
// The local usage report: the agents' token use of the last 24 hours, the Claude part priced, in
// total and per project folder.
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "insight/rfc3339.h"
#include "insight/usage_records.h"

namespace quorvane::insight {

// What scans keep between calls: per Claude and per Codex log, how far it was read and what its
// lines counted, and the Codex totals with the time they were computed (reused for 120 seconds).
// One scan runs at a time on each instance.
class UsageCaches {
public:
    UsageCaches();
    ~UsageCaches();
    UsageCaches(const UsageCaches&) = delete;
    UsageCaches& operator=(const UsageCaches&) = delete;

    // Fails with "no home dir" when there is no profile folder.
    std::expected<UsageReport, std::string> scan(const std::vector<std::string>& projects);

private:
    // Reads the new lines of the Claude logs below `root` into the sums and gives them to `report`.
    void count_claude(const std::filesystem::path& root, const std::vector<std::string>& projects, UsageReport& report);

    struct State;
    std::unique_ptr<State> state_;
};

// The scan with the process-wide caches.
std::expected<UsageReport, std::string> usage_report_scan(const std::vector<std::string>& projects);

// Adds the token_count events of one Codex log text at or after `cutoff` to `totals`.
void parse_codex_token_count(std::string_view text, UtcInstant cutoff, UsageTotals& totals);

}  // namespace quorvane::insight
