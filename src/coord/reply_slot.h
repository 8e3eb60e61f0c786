#pragma once
// A one-shot channel for one text: a join prompt, an approval prompt or a spawn request waits on the
// receiving end while the registry keeps the sending end under the request's id.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quorvane::coord {

namespace detail {
struct SlotChannel;
}

// The sending end. Dropping it unanswered wakes the waiting side at once.
class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<detail::SlotChannel> channel) : channel_(std::move(channel)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&&) noexcept;
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender();

    // Delivers `text`; when the waiting side has already given up, the text is dropped unseen.
    void send(std::string text) &&;

private:
    void close();
    std::shared_ptr<detail::SlotChannel> channel_;
};

// The receiving end, held by the waiting request.
class ReplyReceiver {
public:
    explicit ReplyReceiver(std::shared_ptr<detail::SlotChannel> channel) : channel_(std::move(channel)) {}

    // The text, or nothing when `limit` passed first or the sender was dropped unanswered.
    boost::asio::awaitable<std::optional<std::string>> wait(std::chrono::milliseconds limit);

private:
    std::shared_ptr<detail::SlotChannel> channel_;
};

std::pair<ReplySender, ReplyReceiver> make_reply_slot(const boost::asio::any_io_executor& executor);

}  // namespace quorvane::coord
