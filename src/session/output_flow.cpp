#include "session/output_flow.h"

namespace quorvane::session {

void OutputFlow::acknowledge(std::uint64_t bytes) {
    std::int64_t current = unacked.load(std::memory_order_acquire);
    for (;;) {
        // Compared as unsigned numbers: a huge acknowledgement must not wrap around and raise the count.
        std::int64_t lowered = (current <= 0 || bytes >= static_cast<std::uint64_t>(current))
                                   ? 0
                                   : current - static_cast<std::int64_t>(bytes);
        if (unacked.compare_exchange_weak(current, lowered, std::memory_order_acq_rel, std::memory_order_acquire)) break;
    }
    notify.notify_waiters();
}

boost::asio::awaitable<void> wait_output_credit(OutputFlow& flow, WaitClock& clock) {
    if (flow.unacked.load(std::memory_order_acquire) < CREDIT_HIGH) co_return;
    for (;;) {
        // Registered before the count is read: an acknowledgement landing in between still wakes it.
        WakeSignal::Waiter waiter(flow.notify);
        if (flow.unacked.load(std::memory_order_acquire) < CREDIT_LOW) co_return;
        bool signalled = co_await waiter.wait_for(CREDIT_WAIT, clock);
        if (!signalled) {
            flow.unacked.exchange(0, std::memory_order_acq_rel);
            co_return;
        }
    }
}

}  // namespace quorvane::session
