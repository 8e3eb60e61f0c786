#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "ssh/detail/served_channel.h"
#include "ssh/detail/shell_stream.h"

namespace quorvane::ssh::detail {

struct PtyRequest {
    std::string term;
    std::uint32_t cols = 80;
    std::uint32_t rows = 24;
};

// A session channel with a PTY and a shell, served into `stream`. Its opening fails with
// "open channel failed: ", "request_pty failed: " or "request_shell failed: " and libssh's text;
// a server that refuses the PTY or the shell still counts as opened.
ChannelMaker shell_channel(PtyRequest pty, std::shared_ptr<ShellStream> stream);

}  // namespace quorvane::ssh::detail
