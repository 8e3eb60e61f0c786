#pragma once
// The most recent output of one session, bounded, with the running count of all bytes pushed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::session::detail {

class OutputRing {
public:
    explicit OutputRing(std::size_t capacity) : capacity_(capacity) {}

    // Keeps the newest `capacity` bytes. Once full the storage is reused in place: older bytes are
    // overwritten, nothing is moved or freed.
    void append(std::string_view chunk);

    std::uint64_t total() const { return total_; }
    std::size_t size() const { return bytes_.size(); }
    // Stream position of the oldest byte held.
    std::uint64_t start() const { return total_ - bytes_.size(); }

    // The held bytes from offset `skip` (0 = oldest) to the newest.
    std::string copy_from(std::size_t skip) const;

private:
    std::size_t capacity_;
    std::vector<char> bytes_;  // grows to capacity_, then is used as a circle starting at head_
    std::size_t head_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace quorvane::session::detail
