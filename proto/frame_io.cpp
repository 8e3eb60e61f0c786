#include "proto/frame_io.h"

#include <algorithm>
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
// The payload buffer starts this small and at most doubles per read, so a peer that declares a
// large frame must send it before the memory for it is taken.
constexpr std::size_t first_payload_step_bytes = 4096;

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

// Reads exactly `size` bytes into `into`, growing it only as bytes arrive.
boost::asio::awaitable<std::expected<void, std::string>> read_growing(Socket& socket, std::string& into,
                                                                      std::size_t size) {
    into.clear();
    while (into.size() < size) {
        const std::size_t had = into.size();
        const std::size_t step = std::min(size - had, std::max(had, first_payload_step_bytes));
        into.resize(had + step);
        if (auto r = co_await read_exact(socket, into.data() + had, step); !r) co_return r;
    }
    co_return std::expected<void, std::string>{};
}

}  // namespace

boost::asio::awaitable<std::expected<Frame, std::string>> read_frame(Socket& socket, std::size_t payload_cap) {
    std::array<unsigned char, frame_header_bytes> head{};
    if (auto r = co_await read_exact(socket, head.data(), head.size()); !r) co_return std::unexpected(r.error());
    auto header = parse_frame_header(head);
    if (!header) co_return std::unexpected(header.error());
    if (header->payload_length > payload_cap) {
        co_return std::unexpected("frame payload " + std::to_string(header->payload_length) + " over cap");
    }
    std::string id(header->id_length, '\0');
    if (auto r = co_await read_exact(socket, id.data(), id.size()); !r) co_return std::unexpected(r.error());
    Frame frame;
    frame.kind = header->kind;
    if (auto r = co_await read_growing(socket, frame.payload, header->payload_length); !r) {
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
