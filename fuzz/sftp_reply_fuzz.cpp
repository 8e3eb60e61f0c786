// The SFTP reply decoder on arbitrary bytes cut at arbitrary places: framing must never hand out a
// packet it did not fully receive or one over the cap, and no decoder may crash on any body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sftp/detail/codec.h"

using namespace quorvane::sftp::detail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the size of the pieces the stream arrives in.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    FrameSplitter splitter;
    std::size_t taken = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        splitter.feed(stream.substr(at, piece));
        for (;;) {
            auto next = splitter.next();
            if (!next) return 0;  // a broken stream stays broken; nothing after it is read
            if (!*next) break;
            auto frame = std::move(**next);
            taken += 5 + frame.rest.size();
            if (frame.rest.size() + 1 > max_incoming_packet_bytes) std::abort();
            if (frame.type == fxp::version) {
                (void)decode_version(frame.rest);
                continue;
            }
            auto reply = reply_of(std::move(frame));
            if (!reply) continue;
            (void)decode_status(reply->body);
            (void)decode_handle(reply->body);
            (void)decode_data(reply->body);
            (void)decode_attrs(reply->body);
            (void)decode_limits(reply->body);
            if (auto names = decode_name(reply->body)) {
                // Each entry takes at least 12 bytes of the body: the count never inflates it.
                if (names->size() * 12 > reply->body.size()) std::abort();
            }
        }
    }
    if (taken + splitter.pending_bytes() != stream.size()) std::abort();
    return 0;
}
