#include "sftp/detail/remote_chunks.h"

#include <algorithm>

namespace quorvane::sftp::detail {

boost::asio::awaitable<std::expected<std::size_t, std::string>> RemoteSource::read(std::shared_ptr<ChunkBuffer> buffer) {
    auto data = co_await file_.read(buffer->size());
    if (!data) co_return std::unexpected(data.error());
    std::copy(data->begin(), data->end(), buffer->begin());
    co_return data->size();
}

boost::asio::awaitable<std::expected<void, std::string>> RemoteSink::write(std::shared_ptr<ChunkBuffer> buffer, std::size_t bytes) {
    std::string_view rest(buffer->data(), bytes);
    while (!rest.empty()) {
        auto taken = co_await file_.write(rest);
        if (!taken) co_return std::unexpected(taken.error());
        if (*taken == 0) co_return std::unexpected(std::string("the server takes no data"));
        rest.remove_prefix(*taken);
    }
    co_return std::expected<void, std::string>();
}

}  // namespace quorvane::sftp::detail
