#pragma once
// The messages every session's owner receives, and the queue that carries them from the registry to
// the owner. Whatever the kind of session (SSH channel, local shell, daemon-held shell), its owner
// makes one queue with `make_input_queue`, hands the sending end to `SessionManager::register_session`
// and reads the receiving end in one task until it ends.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quorvane::session {

namespace input {
struct Data {
    std::string bytes;  // to be written to the session as they are
};
// Sizes come from the page unchecked; `ssh_resize` clamps them with `clamp_terminal_dimension`, so an
// owner may narrow them to 16 bits.
struct Resize {
    std::uint32_t cols;
    std::uint32_t rows;
};
struct Close {};  // end the session; its reader then runs the close path
struct Ack {
    std::uint64_t bytes;  // the page consumed this much output; only a daemon-held session passes it on
};
}  // namespace input

using SessionInput = std::variant<input::Data, input::Resize, input::Close, input::Ack>;

// The largest terminal width or height any owner is given.
inline constexpr std::uint32_t max_terminal_dimension = 65535;

// Clamps a column or row count to what a PTY or SSH window-change request can carry, instead of
// letting it wrap to its low 16 bits.
constexpr std::uint32_t clamp_terminal_dimension(std::uint64_t n) {
    return n > max_terminal_dimension ? max_terminal_dimension : static_cast<std::uint32_t>(n);
}

// Whether `Ack` messages reach the owner. An owner that needs only the registry's count (it reads
// its source under the flow gate itself) makes its queue without them, so that the page's
// acknowledgement of every chunk does not wake it each time.
enum class AckMessages { queued,
                         dropped };

namespace detail {
struct InputQueueState;
struct SenderLife;
}

// A sending end. Copies share one end; when the last copy is gone the queue is closed and the receiver
// sees its end after the messages already queued. Sending never waits.
class InputSender {
public:
    // False, with the message dropped, when the receiver is gone.
    bool send(SessionInput message) const;
    // Whether the receiver is gone, so that nothing sent would be read.
    bool receiver_gone() const;

private:
    friend std::pair<InputSender, class InputReceiver> make_input_queue(AckMessages acks);
    explicit InputSender(std::shared_ptr<detail::SenderLife> life) : life_(std::move(life)) {}
    std::shared_ptr<detail::SenderLife> life_;
};

// The one receiving end, owned by the session's owner. Dropping it makes every later send fail.
class InputReceiver {
public:
    InputReceiver(InputReceiver&&) noexcept = default;
    InputReceiver& operator=(InputReceiver&&) noexcept;
    ~InputReceiver();

    // The next message in the order sent; nothing once every sending end is gone and the queue is empty.
    // One receive at a time; resumes on the awaiting coroutine's executor.
    boost::asio::awaitable<std::optional<SessionInput>> receive();

private:
    friend std::pair<InputSender, InputReceiver> make_input_queue(AckMessages acks);
    explicit InputReceiver(std::shared_ptr<detail::InputQueueState> state) : state_(std::move(state)) {}
    void release();
    std::shared_ptr<detail::InputQueueState> state_;
};

// A new unbounded queue with one sending end and its receiver.
std::pair<InputSender, InputReceiver> make_input_queue(AckMessages acks = AckMessages::queued);

}  // namespace quorvane::session
