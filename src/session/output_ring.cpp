/*
 * Keeps the last capacity_ bytes of a stream: the vector fills in order, then head_ marks the
 * oldest byte and new ones overwrite from there. Callers must do their own locking.
 */
#include "session/output_ring.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorvane::session::detail {

void OutputRing::append(std::string_view chunk) {
    // The count stops at its maximum instead of wrapping.
    const auto room = std::numeric_limits<std::uint64_t>::max() - total_;
    total_ += std::min<std::uint64_t>(chunk.size(), room);
    // Only the chunk's tail can survive. This branch also takes every chunk when the capacity is
    // 0, so the modulo below never divides by 0.
    if (chunk.size() >= capacity_) {
        bytes_.assign(chunk.end() - static_cast<std::ptrdiff_t>(capacity_), chunk.end());
        head_ = 0;
        return;
    }
    if (bytes_.size() < capacity_) {
        // Still filling: head_ is 0 and the bytes lie in order.
        std::size_t fits = std::min(capacity_ - bytes_.size(), chunk.size());
        bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(fits));
        chunk.remove_prefix(fits);
    }
    // Full: the oldest bytes sit at head_ and are the ones overwritten.
    while (!chunk.empty()) {
        // With capacity 8 and head_ 6, a chunk of 4 writes 2 bytes at 6 and 2 at 0, leaving head_
        // at 2.
        std::size_t n = std::min(capacity_ - head_, chunk.size());
        std::memcpy(bytes_.data() + head_, chunk.data(), n);
        head_ = (head_ + n) % capacity_;
        chunk.remove_prefix(n);
    }
}

std::string OutputRing::copy_from(std::size_t skip) const {
    skip = std::min(skip, bytes_.size());
    std::string out;
    out.reserve(bytes_.size() - skip);
    // The max avoids a modulo by 0 on an empty ring.
    std::size_t begin = (head_ + skip) % std::max<std::size_t>(bytes_.size(), 1);
    std::size_t left = bytes_.size() - skip;
    while (left > 0) {
        std::size_t n = std::min(bytes_.size() - begin, left);
        out.append(bytes_.data() + begin, n);
        begin = 0;
        left -= n;
    }
    return out;
}

}  // namespace quorvane::session::detail
