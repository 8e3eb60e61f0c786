#pragma once
// The Codex session logs that usage scans have read, and what their token events count.
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "insight/rfc3339.h"
#include "insight/usage_records.h"

namespace quorvane::insight::detail {

// What one counted token event adds: the input not read from the cache, the cached input, the output.
struct CodexTokens {
    UtcInstant timestamp;
    std::uint64_t input = 0;
    std::uint64_t cache_read = 0;
    std::uint64_t output = 0;
};

// What the scans keep of one session log.
struct CodexLog {
    std::vector<CodexTokens> events;  // of the lines read, in line order
    std::uint64_t consumed = 0;       // bytes read and parsed: 0, or just after a line feed
};

// Every recent session log is counted whole and read once: each scan reads only the lines appended
// since the last one, up to the last line feed, and keeps their events until the cut-off passes them.
// A log that shrank, or could not be read, is read again from its start.
class CodexUsage {
public:
    // Reads the new lines of the logs below `root` last written at or after `cutoff`, forgets the
    // others, and sums the events at or after `cutoff`.
    UsageTotals scan(const std::filesystem::path& root, UtcInstant cutoff);

private:
    std::map<std::filesystem::path, CodexLog> logs_;
};

}  // namespace quorvane::insight::detail
