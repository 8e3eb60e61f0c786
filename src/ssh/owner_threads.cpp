#include "ssh/detail/owner_threads.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace quorvane::ssh::detail {
namespace {

// Each thread ends soon once asked: its blocking calls fail on the closed transport. Only a name
// lookup cannot be cut short; the context does not wait past this for one.
constexpr auto ending_limit = std::chrono::seconds(10);

}  // namespace

boost::asio::execution_context::id OwnerThreads::id;

struct OwnerThreads::State {
    std::mutex mutex;
    std::condition_variable ended;
    std::map<std::uint64_t, std::function<void()>> running;
    std::uint64_t next = 0;
};

class OwnerThreads::Ticket {
public:
    Ticket(std::shared_ptr<State> state, std::uint64_t number) : state_(std::move(state)), number_(number) {}
    ~Ticket() {
        std::lock_guard lock(state_->mutex);
        state_->running.erase(number_);
        state_->ended.notify_all();
    }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

private:
    std::shared_ptr<State> state_;
    std::uint64_t number_;
};

OwnerThreads::OwnerThreads(boost::asio::execution_context& context)
    : boost::asio::execution_context::service(context), state_(std::make_shared<State>()) {}

std::shared_ptr<OwnerThreads::Ticket> OwnerThreads::enter(std::function<void()> stop) {
    std::lock_guard lock(state_->mutex);
    const auto number = state_->next++;
    state_->running.emplace(number, std::move(stop));
    return std::make_shared<Ticket>(state_, number);
}

void OwnerThreads::shutdown() {
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& [number, stop] : state_->running) stops.push_back(stop);
    }
    // Outside the lock: a thread that ends meanwhile takes it to leave.
    for (const auto& stop : stops) stop();
    std::unique_lock lock(state_->mutex);
    (void)state_->ended.wait_for(lock, ending_limit, [this] { return state_->running.empty(); });
}

}  // namespace quorvane::ssh::detail
