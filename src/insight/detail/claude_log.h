#pragma once
// What the usage report keeps of one Claude project log, and the reading of its new lines.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "insight/rfc3339.h"

namespace simdjson::dom {
class parser;
}

namespace quorvane::insight::detail {

// One counted Claude log line.
struct UsageRecord {
    std::string key;  // "<message id>:<request id>", empty when the line has neither
    std::size_t key_hash = 0;
    std::string cwd_key;  // the line's working folder as `normalize_path_key` gives it; may be empty
    std::uint64_t input = 0;
    std::uint64_t output = 0;
    std::uint64_t cache_creation = 0;
    std::uint64_t cache_read = 0;
    double cost_usd = 0;
    UtcInstant timestamp;
};

struct ClaudeLogEntry {
    std::vector<UsageRecord> records;  // in line order
    std::uint64_t consumed = 0;        // bytes read and parsed: 0, or just after a line feed
};

// Brings `entry` up to the file's `size`: forgets everything when the file shrank, reads the
// complete lines appended since the last time, and drops records from before `cutoff`.
void refresh_claude_log(simdjson::dom::parser& parser, const std::filesystem::path& path, std::uint64_t size,
                        UtcInstant cutoff, ClaudeLogEntry& entry);

}  // namespace quorvane::insight::detail
