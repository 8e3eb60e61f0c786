#pragma once
// The request line of one agent socket connection, apart from any I/O: how much of what a client
// sends is read, and what the server makes of it.
#include <cstddef>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/json_tree.h"

namespace quorvane::coord {

// Only this much of what one client sends is ever read: it bounds what a client can make us hold.
inline constexpr std::size_t max_request_bytes = 65536;

// Collects the bytes of the request line as they arrive.
class RequestLineBuffer {
public:
    // Takes what arrived; true once the line is whole (an LF came, or the cap was reached). Bytes
    // after the LF are never read as part of the request.
    bool add(std::string_view chunk);
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    bool whole_ = false;
};

// What the server does with a line read to its end.
struct RequestLine {
    enum class Kind {
        no_reply,  // nothing arrived, or the bytes are not UTF-8: the connection just ends
        invalid,   // not JSON: `value` is the invalid-JSON reply
        request,   // `value` is the request, exactly as read
    };
    Kind kind = Kind::no_reply;
    Json value;
};

RequestLine read_request_line(std::string_view bytes);

// "<fault> at line L column C", the fault named as agents' JSON libraries name it
// ("EOF while parsing a value", "trailing characters", "expected `:`", …).
std::string json_fault_text(const util::JsonTreeError& error);

}  // namespace quorvane::coord
