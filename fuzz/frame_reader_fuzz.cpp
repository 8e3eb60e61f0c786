// The frame decoder on arbitrary bytes cut at arbitrary places: it must never crash, never return
// a frame it did not fully receive, and re-encoding what it returned must give the bytes consumed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "proto/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the size of the pieces the stream arrives in.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    quorvane::proto::FrameDecoder decoder;
    std::string reencoded;
    bool failed = false;
    bool ids_changed = false;  // a replaced id comes back different, so the bytes cannot compare
    std::size_t fed = 0;
    for (std::size_t at = 0; at < stream.size() && !failed; at += piece) {
        const auto chunk = stream.substr(at, piece);
        decoder.feed(chunk);
        fed += chunk.size();
        for (;;) {
            auto next = decoder.next();
            if (!next) {
                failed = true;
                break;
            }
            if (!*next) break;
            const auto& frame = **next;
            if (frame.payload.size() > quorvane::proto::FRAME_PAYLOAD_CAP) std::abort();
            if (frame.session_id.find("\xEF\xBF\xBD") != std::string::npos) ids_changed = true;
            auto bytes = quorvane::proto::encode_frame(frame);
            // Replacement characters can grow a read id past 255 bytes; only then may writing it fail.
            if (!bytes) {
                if (!ids_changed || bytes.error() != "session id too long") std::abort();
                continue;
            }
            reencoded += *bytes;
        }
    }
    if (!failed && !ids_changed && stream.substr(0, fed - decoder.pending_bytes()) != reencoded) std::abort();
    return 0;
}
