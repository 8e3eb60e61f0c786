#pragma once
// The output a session keeps for clients that attach later: the most recent bytes up to a fixed
// capacity, and the stream position (bytes ever produced) that names each of them. Memory is taken
// as output arrives, so an idle session costs next to nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::daemond {

inline constexpr std::size_t session_ring_bytes = 4 * 1024 * 1024;

class OutputRing {
public:
    explicit OutputRing(std::size_t capacity = session_ring_bytes);

    std::size_t capacity() const { return capacity_; }
    // Memory the ring holds now.
    std::size_t held_bytes() const { return buffer_.capacity(); }

    void push(std::string_view bytes);
    // Position after the last byte produced.
    std::uint64_t total() const { return total_; }
    // Position of the oldest byte still held.
    std::uint64_t start() const { return total_ - size_; }
    // The bytes from `position` (clamped into [start, total]) to the end.
    std::string read_from(std::uint64_t position) const;

private:
    void grow_by(std::string_view bytes);

    std::size_t capacity_;
    // Grows up to `capacity_` before it first wraps; until then the oldest byte is at index 0.
    std::vector<char> buffer_;
    std::size_t head_ = 0;  // index of the oldest byte
    std::size_t size_ = 0;
    std::uint64_t total_ = 0;
};

// Where a replay for an attach starts, and whether output the caller asked for is gone.
struct ReplayPlan {
    std::uint64_t from;
    bool lost;
    bool operator==(const ReplayPlan&) const = default;
};

// No `since`: everything held, no gap. A `since` older than what is held: all of it, with a gap.
// A `since` past the end (a count from elsewhere): nothing to replay.
ReplayPlan plan_replay(std::optional<std::uint64_t> since, std::uint64_t start, std::uint64_t total);

}  // namespace quorvane::daemond
