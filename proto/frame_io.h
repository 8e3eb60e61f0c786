#pragma once
// Reading and writing whole frames on the daemon socket. Each side of a socket has one user at a
// time (a reader task with its FrameReader, a writer task), so there is no locking here.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <expected>
#include <string>

#include "proto/frame.h"

namespace quorvane::proto {

using Socket = boost::asio::local::stream_protocol::socket;

// Reads whole frames through a buffer: one read takes everything the peer has sent so far, so a
// run of small frames (acknowledgements, short output) costs one system call, not three each.
class FrameReader {
public:
    // One whole frame, or the error that ends the stream ("end of stream" included): a frame cut
    // short is never returned in part. A payload over `payload_cap` (at most FRAME_PAYLOAD_CAP) is
    // refused from its header; memory for the rest grows only as its bytes arrive.
    boost::asio::awaitable<std::expected<Frame, std::string>> read(Socket& socket,
                                                                   std::size_t payload_cap = FRAME_PAYLOAD_CAP);

private:
    FrameDecoder decoder_;
};

// Writes the header with the id, then the payload straight from the frame. A session id over 255
// bytes fails with "session id too long" before anything is written, so the stream stays usable.
boost::asio::awaitable<std::expected<void, std::string>> write_frame(Socket& socket, const Frame& frame);

}  // namespace quorvane::proto
