#pragma once
// A blocking queue of byte chunks between two threads (or a task that never waits and a thread).
// Either side can close its end: a sender then fails, a receiver sees the end once it is empty.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace quorvane::local::detail {

class ChunkChannel {
public:
    // `capacity` chunks at most wait in it; 0 for no bound.
    explicit ChunkChannel(std::size_t capacity) : capacity_(capacity) {}

    // Waits while the channel is full. False, with the chunk dropped, when the receiver is gone.
    bool send(std::string chunk);

    // The next chunk; none once the sender is gone and nothing is left.
    std::optional<std::string> receive();

    enum class Got { chunk,
                     timeout,
                     ended };
    // As receive, waiting no later than `deadline`.
    Got receive_until(std::chrono::steady_clock::time_point deadline, std::string& chunk);

    void close_sender();
    void close_receiver();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> chunks_;
    std::size_t capacity_;
    bool sender_gone_ = false;
    bool receiver_gone_ = false;
};

}  // namespace quorvane::local::detail
