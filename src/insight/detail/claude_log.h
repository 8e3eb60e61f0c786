#pragma once
// What the usage report keeps of one Claude project log, and the reading of its new lines.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "insight/rfc3339.h"

namespace quorvane::insight::detail {

// The tokens of one message and their price.
struct UsageCounts {
    std::uint64_t input = 0;
    std::uint64_t output = 0;
    std::uint64_t cache_creation = 0;
    std::uint64_t cache_read = 0;
    double cost_usd = 0;
};

// A 128-bit hash of a message's "<message id>:<request id>": two messages share one only by
// chance, far less often than once in the life of any machine, and a record holds no key text.
struct MessageKey {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const MessageKey&) const = default;
};

// One counted Claude log line.
struct UsageRecord {
    std::optional<MessageKey> key;  // none when the line has neither id
    UsageCounts counts;
    UtcInstant timestamp;
    // The line's working folder, as `normalize_path_key` gives it (maybe empty): its place among
    // the `folders` of the read that found it, and among the usage's own once it took the read in.
    // Most lines share a folder, which is held once rather than in every record.
    std::uint32_t folder = 0;
    // Set by the usage that took the record in when another record of its key counts instead.
    bool duplicate = false;
};

// What one look at a log found since the last one.
struct ClaudeLogRead {
    bool restart = false;              // the file shrank, went or turned unreadable: forget what it gave
    std::vector<UsageRecord> records;  // of the complete lines after the consumed bytes, in line order
    std::vector<std::string> folders;  // the working folders the records name, each once
    std::uint64_t consumed = 0;        // bytes read and parsed after this read: 0, or just after a line feed
};

// Reads Claude logs: each reader has its own parser and buffer, so logs can be read on several
// threads, one reader each.
class ClaudeLogReader {
public:
    ClaudeLogReader();
    ~ClaudeLogReader();
    ClaudeLogReader(ClaudeLogReader&&) noexcept;
    ClaudeLogReader& operator=(ClaudeLogReader&&) noexcept;

    // The complete lines of the log at `path` (now `size` bytes) after its first `consumed` bytes.
    ClaudeLogRead read(const std::filesystem::path& path, std::uint64_t size, std::uint64_t consumed);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorvane::insight::detail
