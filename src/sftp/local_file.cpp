#include "sftp/detail/local_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "sftp/detail/pool_job.h"
#include "sftp/detail/temporary_name.h"
#include "util/os_error.h"

namespace quorvane::sftp::detail {
namespace {

using Opened = std::expected<LocalFile, std::string>;

// The umask as the kernel reports it, read without setting it: umask(2) can only be read by
// changing it, which would let another thread's file be made with the wrong mask meanwhile. When
// it cannot be read, the narrowest mask.
mode_t process_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("Umask:")) continue;
        try {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        } catch (const std::exception&) {
            break;
        }
    }
    return 077;
}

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
    auto job = [&pool, path = std::move(path)]() -> Opened {
        // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
        util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd) return std::unexpected(util::last_os_error_text());
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return std::unexpected(util::last_os_error_text());
        if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
        auto descriptor = std::make_shared<LocalDescriptor>();
        descriptor->fd = std::move(fd);
        descriptor->permissions = st.st_mode & 07777;
        return LocalFile(pool, std::move(descriptor));
    };
    co_return co_await run_in_pool(pool, job);
}

boost::asio::awaitable<std::expected<LocalTemporary, std::string>> LocalFile::create_beside(boost::asio::thread_pool& pool,
                                                                                            const std::string& target) {
    auto job = [&pool, target]() -> std::expected<LocalTemporary, std::string> {
        std::string error;
        for (int draw = 0; draw < temporary_name_draws; ++draw) {
            auto path = temporary_beside(target);
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                auto descriptor = std::make_shared<LocalDescriptor>();
                descriptor->fd = util::UniqueFd(fd);
                return LocalTemporary{LocalFile(pool, std::move(descriptor)), std::move(path)};
            }
            error = util::last_os_error_text();
            if (errno != EEXIST) break;
        }
        return std::unexpected(std::move(error));
    };
    co_return co_await run_in_pool(pool, job);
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

boost::asio::awaitable<std::expected<void, std::string>> LocalFile::set_permissions_under_umask(std::uint32_t permissions) {
    auto job = [descriptor = descriptor_, permissions]() -> std::expected<void, std::string> {
        if (::fchmod(descriptor->fd.get(), permissions & ~process_umask() & 0777) != 0) {
            return std::unexpected(util::last_os_error_text());
        }
        return {};
    };
    co_return co_await run_in_pool(*pool_, job);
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
