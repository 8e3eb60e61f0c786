#pragma once
// An open remote file as the copy loop's source or sink.
#include "sftp/detail/copy.h"
#include "sftp/sftp.h"

namespace quorvane::sftp::detail {

// Borrows the file; one READ per chunk, which may bring fewer bytes than the buffer holds.
class RemoteSource final : public ChunkSource {
public:
    explicit RemoteSource(RemoteFile& file) : file_(file) {}
    boost::asio::awaitable<std::expected<std::size_t, std::string>> read(std::shared_ptr<ChunkBuffer> buffer) override;

private:
    RemoteFile& file_;
};

// Borrows the file; a chunk goes out as as many WRITEs as the server's limits ask for.
class RemoteSink final : public ChunkSink {
public:
    explicit RemoteSink(RemoteFile& file) : file_(file) {}
    boost::asio::awaitable<std::expected<void, std::string>> write(std::shared_ptr<ChunkBuffer> buffer, std::size_t bytes) override;

private:
    RemoteFile& file_;
};

}  // namespace quorvane::sftp::detail
