/*
 * Passes chunks through one deque under one mutex, with a single condition variable for both
 * directions. Senders wait on it for room and receivers for data, so each change wakes all waiters
 * rather than one that may be of the wrong kind. Chunks queued before the sender closes are still
 * delivered before the end is reported.
 */
#include "local/detail/chunk_channel.h"

namespace quorvane::local::detail {

bool ChunkChannel::send(std::string chunk) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return receiver_gone_ || capacity_ == 0 || chunks_.size() < capacity_; });
    if (receiver_gone_) return false;
    chunks_.push_back(std::move(chunk));
    changed_.notify_all();
    return true;
}

std::optional<std::string> ChunkChannel::receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !chunks_.empty() || sender_gone_; });
    if (chunks_.empty()) return std::nullopt;
    std::string chunk = std::move(chunks_.front());
    chunks_.pop_front();
    changed_.notify_all();
    return chunk;
}

ChunkChannel::Got ChunkChannel::receive_until(std::chrono::steady_clock::time_point deadline, std::string& chunk) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_until(lock, deadline, [this] { return !chunks_.empty() || sender_gone_; })) return Got::timeout;
    // The wait ended in time with nothing queued, so the sender is gone.
    if (chunks_.empty()) return Got::ended;
    chunk = std::move(chunks_.front());
    chunks_.pop_front();
    changed_.notify_all();
    return Got::chunk;
}

void ChunkChannel::close_sender() {
    std::lock_guard lock(mutex_);
    sender_gone_ = true;
    changed_.notify_all();
}

void ChunkChannel::close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    chunks_.clear();
    changed_.notify_all();
}

}  // namespace quorvane::local::detail
