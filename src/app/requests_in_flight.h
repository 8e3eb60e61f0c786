#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace quorvane::app {

// The requests a host has taken whose answers are not given yet. A host's quit closes it and waits
// for them before it ends its sessions, so no request still running can start a session that the
// quit would miss.
class RequestsInFlight {
public:
    // Held by a request's reply; given back when the reply is dropped, so a request that is never
    // answered cannot keep the count up once nothing can answer it.
    class Ticket {
    public:
        explicit Ticket(RequestsInFlight& owner) : owner_(owner) {}
        ~Ticket() { owner_.remove(); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        RequestsInFlight& owner_;
    };

    // A ticket for a request about to run; none once the host takes no more requests.
    std::shared_ptr<Ticket> take() {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return nullptr;
            ++count_;
        }
        return std::make_shared<Ticket>(*this);
    }

    // Takes no more requests, then waits until every one taken is answered or dropped.
    void close_and_wait() {
        std::unique_lock lock(mutex_);
        closed_ = true;
        none_.wait(lock, [this] { return count_ == 0; });
    }
    // The same, giving up after `limit`; whether they all ended.
    bool close_and_wait_for(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        closed_ = true;
        return none_.wait_for(lock, limit, [this] { return count_ == 0; });
    }

private:
    void remove() {
        std::lock_guard lock(mutex_);
        if (--count_ == 0) none_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable none_;
    std::size_t count_ = 0;
    bool closed_ = false;
};

}  // namespace quorvane::app
