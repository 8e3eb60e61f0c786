#include "proto/frame.h"

#include <algorithm>
#include <cstring>

#include "util/utf8.h"

namespace quorvane::proto {
namespace {

// A decoder keeps a buffer of up to this size between frames, enough for a run of full output frames.
constexpr std::size_t kept_buffer_bytes = 1'048'576;

}  // namespace

std::expected<FrameHeader, std::string> parse_frame_header(std::span<const unsigned char, frame_header_bytes> b) {
    const std::uint32_t length = std::uint32_t{b[1]} | std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]} << 16 |
                                 std::uint32_t{b[4]} << 24;
    if (length > FRAME_PAYLOAD_CAP) {
        return std::unexpected("frame payload " + std::to_string(length) + " over cap");
    }
    return FrameHeader{static_cast<FrameKind>(b[0]), length, b[5]};
}

std::expected<std::string, std::string> encode_frame_head(const Frame& frame) {
    if (frame.session_id.size() > max_session_id_bytes) return std::unexpected("session id too long");
    // The length field holds 32 bits; a longer payload could not be described at all.
    if (frame.payload.size() > UINT32_MAX) return std::unexpected("frame payload too long");
    const auto length = static_cast<std::uint32_t>(frame.payload.size());
    std::string head;
    head.reserve(frame_header_bytes + frame.session_id.size());
    head.push_back(static_cast<char>(frame.kind));
    for (int shift = 0; shift < 32; shift += 8) head.push_back(static_cast<char>((length >> shift) & 0xff));
    head.push_back(static_cast<char>(frame.session_id.size()));
    head += frame.session_id;
    return head;
}

std::expected<std::string, std::string> encode_frame(const Frame& frame) {
    auto head = encode_frame_head(frame);
    if (!head) return head;
    head->append(frame.payload);
    return head;
}

std::vector<Frame> input_frames(std::string_view session_id, std::string_view bytes) {
    std::vector<Frame> frames;
    if (bytes.size() <= FRAME_PAYLOAD_CAP) {
        frames.push_back({FrameKind::input, std::string(session_id), std::string(bytes)});
        return frames;
    }
    for (std::size_t at = 0; at < bytes.size(); at += input_chunk_bytes) {
        frames.push_back({FrameKind::input, std::string(session_id), std::string(bytes.substr(at, input_chunk_bytes))});
    }
    return frames;
}

void FrameDecoder::drop_consumed() {
    // Drop what was consumed once it dominates, so a long stream does not grow the buffer forever.
    if (start_ == 0 || start_ < buffer_.size() / 2) return;
    if (buffer_.capacity() > kept_buffer_bytes && buffer_.size() - start_ <= kept_buffer_bytes / 2) {
        // A fresh buffer of just the rest: memory that one large frame needed is not held for the
        // rest of the stream. Swapped, not assigned: assigning a short string keeps the old memory.
        std::string rest = buffer_.substr(start_);
        buffer_.swap(rest);
    } else {
        buffer_.erase(0, start_);
    }
    start_ = 0;
}

void FrameDecoder::feed(std::string_view bytes) {
    drop_consumed();
    buffer_.append(bytes);
}

std::span<char> FrameDecoder::prepare(std::size_t size) {
    drop_consumed();
    prepared_at_ = buffer_.size();
    buffer_.resize(prepared_at_ + size);
    return std::span<char>(buffer_.data() + prepared_at_, size);
}

void FrameDecoder::commit(std::size_t arrived) {
    buffer_.resize(prepared_at_ + std::min(arrived, buffer_.size() - prepared_at_));
}

std::expected<std::optional<Frame>, std::string> FrameDecoder::next(std::size_t payload_cap) {
    const std::string_view rest = std::string_view(buffer_).substr(start_);
    if (rest.size() < frame_header_bytes) return std::nullopt;
    std::span<const unsigned char, frame_header_bytes> head(reinterpret_cast<const unsigned char*>(rest.data()),
                                                            frame_header_bytes);
    auto header = parse_frame_header(head);
    if (!header) return std::unexpected(header.error());
    if (header->payload_length > payload_cap) {
        return std::unexpected("frame payload " + std::to_string(header->payload_length) + " over cap");
    }
    const std::size_t total = frame_header_bytes + header->id_length + header->payload_length;
    if (rest.size() < total) return std::nullopt;
    Frame frame;
    frame.kind = header->kind;
    frame.session_id = util::utf8_lossy(rest.substr(frame_header_bytes, header->id_length));
    frame.payload.assign(rest.substr(frame_header_bytes + header->id_length, header->payload_length));
    start_ += total;
    return frame;
}

}  // namespace quorvane::proto
