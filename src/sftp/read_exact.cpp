#include "sftp/sftp.h"

namespace quorvane::sftp {

boost::asio::awaitable<std::string> sftp_read_exact(RemoteFile& file, std::uint64_t max_bytes) {
    // Grown only by what arrives: `max_bytes` may be a size the server reported.
    std::string bytes;
    while (bytes.size() < max_bytes) {
        const auto remaining = max_bytes - bytes.size();
        auto chunk = co_await file.read(static_cast<std::size_t>(std::min<std::uint64_t>(remaining, SIZE_MAX)));
        if (!chunk || chunk->empty()) break;
        bytes += *chunk;
    }
    co_return bytes;
}

}  // namespace quorvane::sftp
