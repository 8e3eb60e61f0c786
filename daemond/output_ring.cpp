/*
 * Keeps the newest bytes of a stream in a circular buffer and answers reads by stream position.
 * The vector first grows with `head_` at zero; once it reaches capacity, new bytes overwrite the
 * oldest and `head_` moves on. `total_` counts dropped bytes too, so positions stay valid names
 * after a wrap, and `plan_replay` uses the same positions to pick where a replay begins.
 */
#include "daemond/output_ring.h"

#include <algorithm>

namespace quorvane::daemond {

OutputRing::OutputRing(std::size_t capacity) : capacity_(capacity) {}

void OutputRing::grow_by(std::string_view bytes) {
    const std::size_t wanted = buffer_.size() + bytes.size();
    // Doubling keeps appends cheap; the cap keeps the last step from overshooting the capacity.
    if (wanted > buffer_.capacity()) buffer_.reserve(std::min(capacity_, std::max(wanted, 2 * buffer_.capacity())));
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    size_ = buffer_.size();
}

void OutputRing::push(std::string_view bytes) {
    const std::size_t cap = capacity_;
    total_ += bytes.size();
    // A ring of capacity zero also returns from here, so the modulo steps below never divide by
    // zero.
    if (bytes.size() >= cap) {
        // Only the newest `cap` bytes can stay.
        bytes.remove_prefix(bytes.size() - cap);
        buffer_.assign(bytes.begin(), bytes.end());
        head_ = 0;
        size_ = cap;
        return;
    }
    if (buffer_.size() < cap) {
        const std::size_t fits = std::min(bytes.size(), cap - buffer_.size());
        grow_by(bytes.substr(0, fits));
        bytes.remove_prefix(fits);
        if (bytes.empty()) return;
    }
    // With capacity 8, a full ring, `head_` 6 and 3 new bytes: overflow is 3, `head_` becomes 1,
    // `size_` 5 and `tail` 6, so two bytes go to indexes 6 and 7 and the third to 0.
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
    // At most two runs are copied: up to the buffer's end, then from index 0.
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
    if (*since < start) return {start, true};
    if (*since > total) return {total, false};
    return {*since, false};
}

}  // namespace quorvane::daemond
