#pragma once
// One unit on the daemon socket and its byte layout, with no I/O: the async reader and writer in
// frame_io.h and the command-line decoder share this code.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::proto {

// The kind byte. Only the three named values are in use; any other byte is kept as it came.
enum class FrameKind : std::uint8_t { control = 1,
                                      output = 2,
                                      input = 3 };

struct Frame {
    FrameKind kind = FrameKind::control;
    std::string session_id;  // at most 255 bytes on the wire
    std::string payload;
};

inline constexpr std::size_t FRAME_PAYLOAD_CAP = 8'388'608;
inline constexpr std::size_t frame_header_bytes = 6;
inline constexpr std::size_t max_session_id_bytes = 255;
// Input larger than the cap leaves in chunks of this size, so a big paste cannot end the connection.
inline constexpr std::size_t input_chunk_bytes = 1'048'576;

struct FrameHeader {
    FrameKind kind;
    std::uint32_t payload_length;
    std::uint8_t id_length;
};

// Reads the six header bytes; refuses a payload over the cap before anything of it is read.
std::expected<FrameHeader, std::string> parse_frame_header(std::span<const unsigned char, frame_header_bytes> bytes);

// The header and the session id as one buffer; the payload goes out separately, uncopied.
std::expected<std::string, std::string> encode_frame_head(const Frame& frame);

// The whole frame as bytes (head and payload), for callers that write to a buffer.
std::expected<std::string, std::string> encode_frame(const Frame& frame);

// Input frames for `bytes`: one frame as it stands, or chunks of `input_chunk_bytes` in order when
// the data is over the payload cap.
std::vector<Frame> input_frames(std::string_view session_id, std::string_view bytes);

// Cuts frames out of a byte stream that arrives in pieces of any size.
class FrameDecoder {
public:
    void feed(std::string_view bytes);
    // Room for `size` more bytes at the end, for a read straight into the buffer; `commit` then
    // keeps the `arrived` bytes of it that the read filled.
    std::span<char> prepare(std::size_t size);
    void commit(std::size_t arrived);
    // The next whole frame, none while more bytes are needed, or the error that ends the stream: a
    // header declaring a payload over `payload_cap` (at most FRAME_PAYLOAD_CAP) is refused before
    // its payload has arrived.
    std::expected<std::optional<Frame>, std::string> next(std::size_t payload_cap = FRAME_PAYLOAD_CAP);
    // Bytes received that do not yet make a whole frame.
    std::size_t pending_bytes() const { return buffer_.size() - start_; }
    // Memory the buffer holds now.
    std::size_t held_bytes() const { return buffer_.capacity(); }

private:
    void drop_consumed();

    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t prepared_at_ = 0;  // where the bytes of the last `prepare` begin
};

}  // namespace quorvane::proto
