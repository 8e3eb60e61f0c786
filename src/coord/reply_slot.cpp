/*
 * Implements the one-shot slot as a channel that both ends share. The sender either puts in one
 * text or closes the channel, and the receiver races the channel against a timer, so a wait ends
 * on whichever comes first: text, close or limit.
 */
#include "coord/reply_slot.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quorvane::coord {

namespace detail {
struct SlotChannel {
    // Room for one text, so a send succeeds even before the receiver has begun to wait.
    explicit SlotChannel(const boost::asio::any_io_executor& executor) : channel(executor, 1) {}
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)> channel;
};
}  // namespace detail

// A defaulted assignment would drop the old channel without closing it, and its receiver would
// wait out its whole limit.
ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
    if (this != &other) {
        close();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

ReplySender::~ReplySender() { close(); }

void ReplySender::send(std::string text) && {
    if (!channel_) return;
    // The buffer holds the one text, so this never has to wait for the receiver.
    (void)channel_->channel.try_send(boost::system::error_code{}, std::move(text));
    // Emptied, so the destructor finds nothing to close and a second send does nothing.
    channel_.reset();
}

void ReplySender::close() {
    if (auto channel = std::exchange(channel_, nullptr)) channel->channel.close();
}

boost::asio::awaitable<std::optional<std::string>> ReplyReceiver::wait(std::chrono::milliseconds limit) {
    using namespace boost::asio::experimental::awaitable_operators;
    auto executor = co_await boost::asio::this_coro::executor;
    boost::asio::steady_timer timer(executor, limit);
    // as_tuple turns a closed channel into a value. As an exception it would not count as success,
    // and `||` would go on waiting for the timer.
    auto token = boost::asio::as_tuple(boost::asio::use_awaitable);
    auto outcome = co_await (channel_->channel.async_receive(token) || timer.async_wait(token));
    // Index 1 is the timer; `||` has already cancelled the receive.
    if (outcome.index() != 0) co_return std::nullopt;
    auto [error, text] = std::get<0>(std::move(outcome));
    if (error) co_return std::nullopt;
    co_return std::move(text);
}

std::pair<ReplySender, ReplyReceiver> make_reply_slot(const boost::asio::any_io_executor& executor) {
    auto channel = std::make_shared<detail::SlotChannel>(executor);
    return {ReplySender(channel), ReplyReceiver(channel)};
}

}  // namespace quorvane::coord
