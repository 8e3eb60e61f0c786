#pragma once
// One direct-tcpip channel carried into a local socket, both ways: the tunnel of a jump hop (the
// socket is one end of a socketpair that the inner connection uses as its transport) and each
// connection accepted by a local port forward.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ssh/detail/served_channel.h"
#include "util/unique_fd.h"

namespace quorvane::ssh::detail {

struct BridgeRequest {
    std::string host;  // to connect to, as the server resolves it
    std::uint32_t port = 0;
    std::string originator_host;
    std::uint32_t originator_port = 0;
    util::UniqueFd socket;            // non-blocking; closed when the bridge ends
    std::size_t buffer_bytes = 8192;  // per direction
    // Set when the owner of the bridge goes (a port forward stopping); the bridge then ends.
    std::shared_ptr<std::atomic<bool>> cancelled;
};

// Opening fails with libssh's text. Each side's end of stream is passed on as the other's
// (EOF on the channel, a send shutdown on the socket); an error on either side ends both.
ChannelMaker channel_bridge(BridgeRequest request);

}  // namespace quorvane::ssh::detail
