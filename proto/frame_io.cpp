#include "proto/frame_io.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "util/utf8.h"

namespace quorvane::proto {
namespace {

constexpr auto use_tuple = boost::asio::as_tuple(boost::asio::use_awaitable);

std::string read_error_text(const boost::system::error_code& ec) {
    if (ec == boost::asio::error::eof) return "end of stream";
    return ec.message();
}

// Reads exactly `size` bytes into `into`; an empty read is skipped so no call is made for it.
boost::asio::awaitable<std::expected<void, std::string>> read_exact(Socket& socket, void* into, std::size_t size) {
    if (size == 0) co_return std::expected<void, std::string>{};
    auto [ec, n] = co_await boost::asio::async_read(socket, boost::asio::buffer(into, size), use_tuple);
    if (ec) co_return std::unexpected(read_error_text(ec));
    co_return std::expected<void, std::string>{};
}

}  // namespace

boost::asio::awaitable<std::expected<Frame, std::string>> read_frame(Socket& socket) {
    std::array<unsigned char, frame_header_bytes> head{};
    if (auto r = co_await read_exact(socket, head.data(), head.size()); !r) co_return std::unexpected(r.error());
    auto header = parse_frame_header(head);
    if (!header) co_return std::unexpected(header.error());
    std::string id(header->id_length, '\0');
    if (auto r = co_await read_exact(socket, id.data(), id.size()); !r) co_return std::unexpected(r.error());
    Frame frame;
    frame.kind = header->kind;
    frame.payload.resize(header->payload_length);
    if (auto r = co_await read_exact(socket, frame.payload.data(), frame.payload.size()); !r) {
        co_return std::unexpected(r.error());
    }
    frame.session_id = util::utf8_lossy(id);
    co_return frame;
}

boost::asio::awaitable<std::expected<void, std::string>> write_frame(Socket& socket, const Frame& frame) {
    auto head = encode_frame_head(frame);
    if (!head) co_return std::unexpected(head.error());
    const std::array<boost::asio::const_buffer, 2> buffers{boost::asio::buffer(*head),
                                                           boost::asio::buffer(frame.payload)};
    auto [ec, n] = co_await boost::asio::async_write(socket, buffers, use_tuple);
    if (ec) co_return std::unexpected(ec.message());
    co_return std::expected<void, std::string>{};
}

}  // namespace quorvane::proto
