// The agent socket's request line on arbitrary bytes arriving in arbitrary pieces: the reader never
// keeps more than the cap or anything past the first LF, a refused line always gets the two-member
// invalid-JSON reply, and every reply leaves as exactly one line that reads back as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "coord/coord_json.h"
#include "coord/reply_text.h"
#include "coord/request_line.h"
#include "util/json_parse.h"

using namespace quorvane;
using namespace quorvane::coord;

namespace {

void check_line(const std::string& line) {
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
    if (!util::parse_json(std::string_view(line).substr(0, line.size() - 1))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the size of the pieces the bytes arrive in.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    RequestLineBuffer buffer;
    bool whole = false;
    for (std::size_t at = 0; at < stream.size() && !whole; at += piece) whole = buffer.add(stream.substr(at, piece));
    const std::string& bytes = buffer.bytes();
    if (bytes.size() > max_request_bytes) std::abort();
    auto lf = bytes.find('\n');
    if (lf != std::string::npos && lf != bytes.size() - 1) std::abort();

    RequestLine line = read_request_line(bytes);
    switch (line.kind) {
        case RequestLine::Kind::no_reply: return 0;
        case RequestLine::Kind::invalid:
            if (line.value.size() != 2 || !json_get_str(line.value, "error").starts_with("invalid JSON: ") ||
                reply_ok(line.value)) {
                std::abort();
            }
            break;
        case RequestLine::Kind::request: break;
    }
    check_line(reply_line(line.value));
    (void)render_coord_reply(json_get_str(line.value, "op"), line.value);
    return 0;
}
