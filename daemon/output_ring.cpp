/*
 * Keeps the newest bytes of a stream in a fixed buffer that wraps. total_ counts everything
 * pushed, so stream positions keep their meaning as old bytes are overwritten. plan_replay picks
 * the position to resume from, and read_from copies from a position to the end.
 */
#include "daemon/output_ring.h"

#include <algorithm>

namespace quorvane::daemon {

OutputRing::OutputRing(std::size_t capacity) : buffer_(capacity) {}

void OutputRing::push(std::string_view bytes) {
    const std::size_t cap = buffer_.size();
    total_ += bytes.size();
    // A capacity of zero also ends here, before any % cap.
    if (bytes.size() >= cap) {
        // Only the newest `cap` bytes can stay.
        bytes.remove_prefix(bytes.size() - cap);
        std::copy(bytes.begin(), bytes.end(), buffer_.begin());
        head_ = 0;
        size_ = cap;
        return;
    }
    // With cap 8, head_ 0 and size_ 6, pushing 4 bytes drops 2: head_ becomes 2, tail 6, and the
    // bytes split 2 and 2.
    const std::size_t overflow = size_ + bytes.size() > cap ? size_ + bytes.size() - cap : 0;
    head_ = (head_ + overflow) % cap;
    size_ -= overflow;
    std::size_t tail = (head_ + size_) % cap;
    const std::size_t first = std::min(bytes.size(), cap - tail);
    std::copy_n(bytes.begin(), first, buffer_.begin() + static_cast<std::ptrdiff_t>(tail));
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(), buffer_.begin());
    size_ += bytes.size();
}

std::string OutputRing::read_from(std::uint64_t position) const {
    position = std::clamp(position, start(), total_);
    const auto skip = static_cast<std::size_t>(position - start());
    std::string out;
    out.reserve(size_ - skip);
    const std::size_t cap = buffer_.size();
    for (std::size_t i = skip; i < size_;) {
        const std::size_t at = (head_ + i) % cap;
        const std::size_t run = std::min(size_ - i, cap - at);
        out.append(buffer_.data() + at, run);
        i += run;
    }
    return out;
}

ReplayPlan plan_replay(std::optional<std::uint64_t> since, std::uint64_t start, std::uint64_t total) {
    if (!since) return {start, false};
    // The bytes from since up to start are already overwritten; the flag reports that gap.
    if (*since < start) return {start, true};
    if (*since > total) return {total, false};
    return {*since, false};
}

}  // namespace quorvane::daemon
