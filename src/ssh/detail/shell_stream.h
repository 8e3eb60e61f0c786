#pragma once
// What passes between a terminal session's shell channel, served by its connection's owner thread,
// and the session's input task and output reader on the async runtime. Neither side ever waits for
// the other under the lock.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "session/wake_signal.h"

namespace quorvane::ssh::detail {

// Output the owner thread reads ahead of the reader. While this much waits, it stops reading the
// channel, so that libssh stops widening the channel window and the server is held back.
inline constexpr std::size_t shell_read_ahead_bytes = 256 * 1024;
// A batch of output is sent once it holds more than this.
inline constexpr std::size_t batch_bytes_limit = 65'535;

struct ShellWrite {
    std::string bytes;
};
struct ShellResize {
    std::uint32_t cols;
    std::uint32_t rows;
};
struct ShellClose {};
using ShellRequest = std::variant<ShellWrite, ShellResize, ShellClose>;

class ShellStream {
public:
    explicit ShellStream(std::function<void()> wake_owner) : wake_owner_(std::move(wake_owner)) {}

    // Input side. False once nothing more can be written (a write failed or the session ended).
    bool request(ShellRequest r);
    // Raised by `Close` before the channel is closed; the reader ends on it.
    void raise_disconnect();
    // The session ended: input queued from now on is dropped.
    void stop_input();

    // Reader side: moves reads of output, oldest first and each whole, to the end of `into` until it
    // holds more than `up_to` bytes or none is left. `ended` is the
    // channel's end ("eof", "closed") once every byte before it has been taken; `disconnect` is
    // raised (and then nothing is taken).
    struct Taken {
        std::optional<std::string> ended;
        bool disconnect = false;
    };
    Taken take(std::string& into, std::size_t up_to);
    // Wakes the reader on new output, the channel's end or a disconnect.
    session::WakeSignal changed;
    // Wakes it only once more than a batch's worth waits, or on the end or a disconnect: what a
    // reader in the middle of a batch waits for, since a flood comes in reads of a few KiB and a
    // wake for each cost more than the reads.
    session::WakeSignal filled;

    // Owner side.
    bool wants_output() const;             // room to read ahead
    void deliver(std::string_view bytes);  // output read from the channel
    void end(std::string reason);          // the channel ended; nothing more will be delivered
    std::deque<ShellRequest> take_requests();
    void put_back(std::deque<ShellRequest> rest);  // not yet written (the window was full)
    void write_failed();

private:
    std::function<void()> wake_owner_;
    mutable std::mutex mutex_;
    std::deque<std::string> inbound_;  // one entry per read of the channel
    std::size_t inbound_bytes_ = 0;
    std::optional<std::string> ended_;
    bool disconnect_ = false;
    std::deque<ShellRequest> requests_;
    bool input_closed_ = false;
};

}  // namespace quorvane::ssh::detail
