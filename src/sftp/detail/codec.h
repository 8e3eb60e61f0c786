#pragma once
// The SFTP version 3 packet codec: building requests and taking replies apart. Pure: no I/O, no
// clock, so tables test it and a fuzzer feeds it arbitrary bytes.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sftp/attributes.h"
#include "sftp/session_settings.h"

namespace quorvane::sftp::detail {

// Packet types.
namespace fxp {
inline constexpr std::uint8_t init = 1, version = 2, open = 3, close = 4, read = 5, write = 6, lstat = 7, fstat = 8, setstat = 9,
                              fsetstat = 10,
                              opendir = 11, readdir = 12, remove = 13, mkdir = 14, rmdir = 15, realpath = 16, stat = 17,
                              rename = 18, status = 101, handle = 102, data = 103, name = 104, attrs = 105,
                              extended = 200, extended_reply = 201;
}

// Flags of an open request.
namespace open_flag {
inline constexpr std::uint32_t read = 0x01, write = 0x02, append = 0x04, creat = 0x08, trunc = 0x10, excl = 0x20;
}

// Status codes we act on.
namespace status_code {
inline constexpr std::uint32_t ok = 0, eof = 1;
}

// No reply of ours needs more; a larger length is refused before anything is allocated for it.
inline constexpr std::uint32_t max_incoming_packet_bytes = 16u * 1024 * 1024;

// The text of a status code: "No such file" for 2.
std::string status_text(std::uint32_t code);

// The body of a request, field by field in wire order.
class BodyWriter {
public:
    BodyWriter& u32(std::uint32_t v);
    BodyWriter& u64(std::uint64_t v);
    BodyWriter& str(std::string_view s);
    // Size, uid and gid together, permissions, atime and mtime together: a pair goes out only whole.
    BodyWriter& attrs(const Attributes& a);
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// One whole packet: length, type, the request id unless it is INIT, and the body.
std::string encode_packet(std::uint8_t type, std::optional<std::uint32_t> id, std::string_view body);

// Splits the incoming byte stream into packets. A length of 0 or one above the cap breaks the
// stream for good: nothing after it can be framed.
class FrameSplitter {
public:
    struct Frame {
        std::uint8_t type = 0;
        std::string rest;  // everything after the type byte
    };
    void feed(std::string_view bytes);
    // The next whole packet, none while it is incomplete, or the error that broke the stream.
    std::expected<std::optional<Frame>, std::string> next();
    std::size_t pending_bytes() const { return buffer_.size() - start_; }

private:
    std::string buffer_;
    std::size_t start_ = 0;
};

// A reply that carries a request id (every one but VERSION).
struct Reply {
    std::uint8_t type = 0;
    std::uint32_t id = 0;
    std::string body;  // after the id
};
std::expected<Reply, std::string> reply_of(FrameSplitter::Frame frame);

struct Version {
    std::uint32_t version = 0;
    std::vector<std::pair<std::string, std::string>> extensions;  // name, data; in the server's order
};
std::expected<Version, std::string> decode_version(std::string_view rest);

struct Status {
    std::uint32_t code = 0;
    std::string message;
    std::string language;
};
// An old server may leave out the message and language; they read as empty.
std::expected<Status, std::string> decode_status(std::string_view body);

std::expected<std::string, std::string> decode_handle(std::string_view body);
std::expected<std::string, std::string> decode_data(std::string_view body);
std::expected<Attributes, std::string> decode_attrs(std::string_view body);

struct NameEntry {
    std::string filename;
    std::string longname;
    Attributes attrs;
};
std::expected<std::vector<NameEntry>, std::string> decode_name(std::string_view body);

// The limits extension's answer: four big-endian u64 values (packet, read, write, open handles),
// 0 for none; bytes after them are ignored.
std::expected<ServerLimits, std::string> decode_limits(std::string_view data);

}  // namespace quorvane::sftp::detail
