#include "sftp/detail/local_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "sftp/detail/pool_job.h"
#include "util/os_error.h"

namespace quorvane::sftp::detail {
namespace {

using Opened = std::expected<LocalFile, std::string>;

boost::asio::awaitable<Opened> open_with(boost::asio::thread_pool& pool, std::filesystem::path path, int flags, mode_t mode = 0666) {
    auto job = [&pool, path = std::move(path), flags, mode]() -> Opened {
        int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd < 0) return std::unexpected(util::last_os_error_text());
        auto descriptor = std::make_shared<LocalDescriptor>();
        descriptor->fd = util::UniqueFd(fd);
        return LocalFile(pool, std::move(descriptor));
    };
    co_return co_await run_in_pool(pool, job);
}

}  // namespace

boost::asio::awaitable<Opened> LocalFile::open_for_reading(boost::asio::thread_pool& pool, std::filesystem::path path) {
    return open_with(pool, std::move(path), O_RDONLY);
}

boost::asio::awaitable<Opened> LocalFile::create(boost::asio::thread_pool& pool, std::filesystem::path path) {
    return open_with(pool, std::move(path), O_WRONLY | O_CREAT | O_TRUNC);
}

boost::asio::awaitable<Opened> LocalFile::create_private(boost::asio::thread_pool& pool, std::filesystem::path path) {
    return open_with(pool, std::move(path), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

boost::asio::awaitable<std::expected<std::size_t, std::string>> LocalFile::read(std::shared_ptr<ChunkBuffer> buffer) {
    auto job = [descriptor = descriptor_, buffer = std::move(buffer)]() -> std::expected<std::size_t, std::string> {
        for (;;) {
            auto n = ::read(descriptor->fd.get(), buffer->data(), buffer->size());
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return std::unexpected(util::last_os_error_text());
        }
    };
    co_return co_await run_in_pool(*pool_, job);
}

boost::asio::awaitable<std::expected<void, std::string>> LocalFile::write(std::shared_ptr<ChunkBuffer> buffer, std::size_t bytes) {
    auto job = [descriptor = descriptor_, buffer = std::move(buffer), bytes]() -> std::expected<void, std::string> {
        std::size_t at = 0;
        while (at < bytes) {
            auto n = ::write(descriptor->fd.get(), buffer->data() + at, bytes - at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(util::last_os_error_text());
            at += static_cast<std::size_t>(n);
        }
        return {};
    };
    co_return co_await run_in_pool(*pool_, job);
}

boost::asio::awaitable<void> LocalFile::close() {
    auto job = [descriptor = std::move(descriptor_)]() mutable -> std::expected<void, std::string> {
        descriptor.reset();
        return {};
    };
    (void)co_await run_in_pool(*pool_, job);
}

boost::asio::awaitable<std::expected<void, std::string>> rename_local(boost::asio::thread_pool& pool, std::filesystem::path from,
                                                                      std::filesystem::path to) {
    auto job = [from = std::move(from), to = std::move(to)]() -> std::expected<void, std::string> {
        if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(util::last_os_error_text());
        return {};
    };
    co_return co_await run_in_pool(pool, job);
}

boost::asio::awaitable<void> remove_local(boost::asio::thread_pool& pool, std::filesystem::path path) {
    auto job = [path = std::move(path)]() -> std::expected<void, std::string> {
        ::unlink(path.c_str());
        return {};
    };
    (void)co_await run_in_pool(pool, job);
}

}  // namespace quorvane::sftp::detail
