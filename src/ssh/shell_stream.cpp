#include "ssh/detail/shell_stream.h"

#include <vector>

namespace quorvane::ssh::detail {

bool ShellStream::request(ShellRequest r) {
    {
        std::lock_guard lock(mutex_);
        if (input_closed_) return false;
        requests_.push_back(std::move(r));
    }
    wake_owner_();
    return true;
}

void ShellStream::raise_disconnect() {
    {
        std::lock_guard lock(mutex_);
        disconnect_ = true;
    }
    changed.notify_waiters();
    filled.notify_waiters();
}

void ShellStream::stop_input() {
    std::lock_guard lock(mutex_);
    input_closed_ = true;
    requests_.clear();
}

ShellStream::Taken ShellStream::take(std::string& into, std::size_t up_to) {
    bool was_full;
    Taken taken;
    // Moved out under the lock and copied after it: the owner thread delivering the next read
    // must not wait while this one's bytes are copied.
    std::vector<std::string> reads;
    {
        std::lock_guard lock(mutex_);
        taken.disconnect = disconnect_;
        // After a disconnect nothing more is read from the channel.
        if (disconnect_) return taken;
        was_full = inbound_bytes_ >= shell_read_ahead_bytes;
        for (std::size_t size = into.size(); !inbound_.empty() && size <= up_to;) {
            size += inbound_.front().size();
            inbound_bytes_ -= inbound_.front().size();
            reads.push_back(std::move(inbound_.front()));
            inbound_.pop_front();
        }
        if (inbound_.empty()) taken.ended = ended_;
    }
    for (const auto& read : reads) into += read;
    // The owner stopped reading the channel while the read-ahead was full.
    if (was_full) wake_owner_();
    return taken;
}

bool ShellStream::wants_output() const {
    std::lock_guard lock(mutex_);
    return inbound_bytes_ < shell_read_ahead_bytes;
}

void ShellStream::deliver(std::string_view bytes) {
    std::string read(bytes);  // copied before the lock, which the reader also takes
    bool batch_waits;
    {
        std::lock_guard lock(mutex_);
        inbound_.push_back(std::move(read));
        batch_waits = inbound_bytes_ <= batch_bytes_limit && inbound_bytes_ + bytes.size() > batch_bytes_limit;
        inbound_bytes_ += bytes.size();
    }
    changed.notify_waiters();
    if (batch_waits) filled.notify_waiters();
}

void ShellStream::end(std::string reason) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = std::move(reason);
        input_closed_ = true;
        requests_.clear();
    }
    changed.notify_waiters();
    filled.notify_waiters();
}

std::deque<ShellRequest> ShellStream::take_requests() {
    std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
}

void ShellStream::put_back(std::deque<ShellRequest> rest) {
    std::lock_guard lock(mutex_);
    if (input_closed_) return;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) requests_.push_front(std::move(*it));
}

void ShellStream::write_failed() {
    std::lock_guard lock(mutex_);
    input_closed_ = true;
    requests_.clear();
}

}  // namespace quorvane::ssh::detail
