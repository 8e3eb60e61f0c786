// Reads a daemon-socket byte stream on standard input and prints one line per frame, then the
// error that ended the stream, if any. Exit status 0 only when the stream held whole frames.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "proto/frame.h"
#include "proto/messages.h"

namespace {

using quorvane::proto::Frame;
using quorvane::proto::FrameKind;

const char* kind_name(FrameKind kind) {
    switch (kind) {
        case FrameKind::control: return "control";
        case FrameKind::output: return "output";
        case FrameKind::input: return "input";
    }
    return "other";
}

void print(const Frame& frame) {
    std::cout << "frame " << kind_name(frame.kind) << " (" << static_cast<int>(frame.kind) << ") id \""
              << frame.session_id << "\" payload " << frame.payload.size() << " bytes";
    if (frame.kind == FrameKind::control) {
        // A control payload is either message kind; show it when it is well-formed JSON text.
        const bool is_request = quorvane::proto::read_daemon_request(frame.payload).has_value();
        const bool is_event = quorvane::proto::read_daemon_event(frame.payload).has_value();
        if (is_request || is_event) std::cout << (is_request ? " request " : " event ") << frame.payload;
    }
    std::cout << '\n';
}

}  // namespace

int main() {
    quorvane::proto::FrameDecoder decoder;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0) {
            std::perror("read");
            return 1;
        }
        if (n > 0) decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        for (;;) {
            auto next = decoder.next();
            if (!next) {
                std::cout << next.error() << std::endl;
                return 1;
            }
            if (!*next) break;
            print(**next);
        }
        if (n == 0) break;
    }
    if (decoder.pending_bytes() > 0) {
        std::cout << "stream ends inside a frame (" << decoder.pending_bytes() << " bytes left)" << std::endl;
        return 1;
    }
    return 0;
}
