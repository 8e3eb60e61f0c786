#pragma once
// Output flow control. A session's reader counts the output it has pushed to the page in its
// `OutputFlow`, the page acknowledges what its terminal consumed (`ssh_ack`), and the reader stops
// reading from its source while too much is outstanding, so that the source's own buffers push back
// on the producer. The gate never holds a reader for long: 500 ms without an acknowledgement forget
// the count.
//
// Reader side, for each batch of output:
//   session_output_push(app, id, batch);                       // output_path.h
//   flow->add_pushed(batch.size());
//   co_await wait_output_credit(*flow);                        // before reading the next batch
// Daemon-held sessions are paced by the daemon: their reader neither counts nor waits.
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>

#include "session/wake_signal.h"

namespace quorvane::session {

// A reader that has 4 MiB or more outstanding waits …
inline constexpr std::int64_t CREDIT_HIGH = 4'194'304;
// … until acknowledgements bring the count under 1 MiB …
inline constexpr std::int64_t CREDIT_LOW = 1'048'576;
// … or no acknowledgement has come for this long.
inline constexpr std::chrono::milliseconds CREDIT_WAIT{500};

// Shared (by shared_ptr) between the session's reader and the registry.
struct OutputFlow {
    // Bytes pushed to the page and not yet acknowledged; never negative.
    std::atomic<std::int64_t> unacked{0};
    // Signalled by every acknowledgement.
    WakeSignal notify;

    void add_pushed(std::size_t bytes) { unacked.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_acq_rel); }

    // Lowers the count by `bytes`, stopping at 0, and wakes a waiting reader. An acknowledgement of
    // any size, 2^63 and more included, can only lower the count.
    void acknowledge(std::uint64_t bytes);
};

// Returns when the reader may read again. With under 4 MiB outstanding that is at once, after one
// atomic load. Otherwise it waits until the count falls under 1 MiB, or until 500 ms pass without an
// acknowledgement (each one starts a new 500 ms), in which case the count is set to 0.
// `flow` and `clock` must outlive the wait (the reader holds the flow).
boost::asio::awaitable<void> wait_output_credit(OutputFlow& flow, WaitClock& clock = steady_wait_clock());

}  // namespace quorvane::session
