/*
 * Moves whole frames over the socket: the reader alternates between asking its decoder for a frame
 * and reading more bytes into it, and the writer sends head and payload in one composed write.
 * Socket errors come back as text.
 */
#include "proto/frame_io.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace quorvane::proto {
namespace {

constexpr auto use_tuple = boost::asio::as_tuple(boost::asio::use_awaitable);
// What one read asks for: a socket's worth of queued frames, or a good part of one large frame.
constexpr std::size_t read_step_bytes = 65536;

std::string read_error_text(const boost::system::error_code& ec) {
    if (ec == boost::asio::error::eof) return "end of stream";
    return ec.message();
}

}  // namespace

boost::asio::awaitable<std::expected<Frame, std::string>> FrameReader::read(Socket& socket, std::size_t payload_cap) {
    for (;;) {
        // Asked before the socket, so a frame already buffered by an earlier read is returned
        // without waiting.
        auto frame = decoder_.next(payload_cap);
        if (!frame) co_return std::unexpected(frame.error());
        if (*frame) co_return std::move(**frame);
        auto room = decoder_.prepare(read_step_bytes);
        auto [ec, n] = co_await socket.async_read_some(boost::asio::buffer(room.data(), room.size()), use_tuple);
        // Must precede the error check: it cuts off the unfilled part of the 65536 bytes, which
        // would otherwise count as received.
        decoder_.commit(n);
        if (ec) co_return std::unexpected(read_error_text(ec));
    }
}

boost::asio::awaitable<std::expected<void, std::string>> write_frame(Socket& socket, const Frame& frame) {
    auto head = encode_frame_head(frame);
    if (!head) co_return std::unexpected(head.error());
    // These only point at head and payload, so the caller's frame must outlive the write.
    const std::array<boost::asio::const_buffer, 2> buffers{boost::asio::buffer(*head),
                                                           boost::asio::buffer(frame.payload)};
    auto [ec, n] = co_await boost::asio::async_write(socket, buffers, use_tuple);
    if (ec) co_return std::unexpected(ec.message());
    co_return std::expected<void, std::string>{};
}

}  // namespace quorvane::proto
