#pragma once
// A local file read or written in chunks on the blocking pool, for the transfers.
#include <boost/asio/thread_pool.hpp>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "sftp/detail/copy.h"
#include "util/unique_fd.h"

namespace quorvane::sftp::detail {

// Shared with the jobs, so an abandoned one still holds an open descriptor.
struct LocalDescriptor {
    util::UniqueFd fd;
    std::uint32_t permissions = 0;  // of a file opened for reading: its permission bits
};

struct LocalTemporary;

// Errors are the system's texts.
class LocalFile final : public ChunkSource, public ChunkSink {
public:
    // A regular file only: anything else is refused before it could block (a FIFO without a
    // writer, a device), with "not a regular file".
    static boost::asio::awaitable<std::expected<LocalFile, std::string>> open_for_reading(boost::asio::thread_pool& pool,
                                                                                          std::filesystem::path path);
    // A new file of a temporary name beside `target`, readable and writable by its owner only; a
    // name found taken is drawn again.
    static boost::asio::awaitable<std::expected<LocalTemporary, std::string>> create_beside(boost::asio::thread_pool& pool,
                                                                                            const std::string& target);
    // Created, or emptied when it exists; readable and writable by its owner only when it is made.
    static boost::asio::awaitable<std::expected<LocalFile, std::string>> create_private(boost::asio::thread_pool& pool,
                                                                                        std::filesystem::path path);

    LocalFile(boost::asio::thread_pool& pool, std::shared_ptr<LocalDescriptor> descriptor)
        : pool_(&pool), descriptor_(std::move(descriptor)) {}

    boost::asio::awaitable<std::expected<std::size_t, std::string>> read(std::shared_ptr<ChunkBuffer> buffer) override;
    boost::asio::awaitable<std::expected<void, std::string>> write(std::shared_ptr<ChunkBuffer> buffer, std::size_t bytes) override;
    // Lets the descriptor go on the pool; reports nothing.
    boost::asio::awaitable<void> close();
    // The permission bits of a file opened for reading.
    std::uint32_t permissions() const { return descriptor_->permissions; }
    // Gives the file the bits of `permissions` that the process's umask lets a new file have.
    boost::asio::awaitable<std::expected<void, std::string>> set_permissions_under_umask(std::uint32_t permissions);

private:
    boost::asio::thread_pool* pool_ = nullptr;
    std::shared_ptr<LocalDescriptor> descriptor_;
};

struct LocalTemporary {
    LocalFile file;
    std::string path;
};

// Replaces `to` when it exists.
boost::asio::awaitable<std::expected<void, std::string>> rename_local(boost::asio::thread_pool& pool, std::filesystem::path from,
                                                                      std::filesystem::path to);
// The outcome is of no interest to the transfers.
boost::asio::awaitable<void> remove_local(boost::asio::thread_pool& pool, std::filesystem::path path);

}  // namespace quorvane::sftp::detail
