#pragma once
// A request already on its way whose answer is collected later, so that a file's next requests
// (or local work) go on while the server answers this one.
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <functional>
#include <string>
#include <utility>

#include "sftp/detail/engine.h"

namespace quorvane::sftp {

template <class T>
class Sent {
public:
    using Decode = std::function<std::expected<T, std::string>(detail::ReplyResult)>;

    Sent(detail::PendingReply reply, Decode decode) : reply_(std::move(reply)), decode_(std::move(decode)) {}

    // The answer, under the request's own limit counted from now. Let go unawaited, the answer is
    // dropped when it comes.
    boost::asio::awaitable<std::expected<T, std::string>> answer() && { return collect(std::move(reply_), std::move(decode_)); }

private:
    // Owns what it waits on, so the Sent may be gone before the answer comes.
    static boost::asio::awaitable<std::expected<T, std::string>> collect(detail::PendingReply reply, Decode decode) {
        auto answered = co_await reply.wait();
        co_return decode(std::move(answered));
    }

    detail::PendingReply reply_;
    Decode decode_;
};

}  // namespace quorvane::sftp
