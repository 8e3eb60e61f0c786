#pragma once
// The usage report of a saved server, read afresh over SFTP on every call.
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "insight/rfc3339.h"
#include "insight/usage_records.h"
#include "sftp/sftp.h"

namespace quorvane::insight {

// Adds the counted lines of one Claude log text: lines at or after `cutoff` not met before under
// the same message and request id (`seen` spans the whole call), each in the total and in the
// first of `project_keys` (normalised) that holds its folder.
void parse_claude_usage_line(std::string_view text, UtcInstant cutoff, std::unordered_set<std::string>& seen,
                             const std::vector<std::string>& project_keys, UsageTotals& total,
                             std::vector<UsageTotals>& by_project);

// Projects beginning with "~" are taken below the server's home folder. Never fails.
boost::asio::awaitable<UsageReport> usage_report_remote(const sftp::SftpClient& client,
                                                        const std::vector<std::string>& projects);

}  // namespace quorvane::insight
