#pragma once
// The connections' owner threads, counted by the execution context their results are posted to.
// Such a thread may still hand a job's answer or a channel's opening to a waiter on the context;
// after the context is gone that would reach freed services. So when the context shuts down it
// asks every thread still running to end, and waits for them before any of its services is
// destroyed.
#include <boost/asio/execution_context.hpp>
#include <functional>
#include <memory>

namespace quorvane::ssh::detail {

class OwnerThreads final : public boost::asio::execution_context::service {
public:
    static boost::asio::execution_context::id id;

    explicit OwnerThreads(boost::asio::execution_context& context);

    // Held by a thread until it no longer touches anything of the context's.
    class Ticket;
    // Counts a thread from now on; `stop` asks it to end and must not block.
    std::shared_ptr<Ticket> enter(std::function<void()> stop);

private:
    struct State;
    void shutdown() override;

    std::shared_ptr<State> state_;
};

}  // namespace quorvane::ssh::detail
