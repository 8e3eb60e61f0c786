#pragma once
// An open remote file as the copy loop's source or sink.
#include <deque>

#include "sftp/detail/copy.h"
#include "sftp/detail/engine.h"
#include "sftp/sftp.h"

namespace quorvane::sftp::detail {

// Borrows the file and reads it from its start to its end, keeping up to 64 READs in flight ahead
// of what the copy has taken, so the link never waits for the disk nor the disk for a round trip.
// The bytes come out in order. Requests reach one READ past `expected_size`, the size the server
// reported, so the end is seen without a flood of requests past it; a file found shorter than
// that fails. The first reads may go out on a size known before, while the server's own answer is
// on its way.
class RemoteSource final : public ChunkSource {
public:
    static constexpr std::size_t max_reads_in_flight = 64;

    RemoteSource(RemoteFile& file, std::uint64_t expected_size);
    boost::asio::awaitable<std::expected<std::size_t, std::string>> read(std::shared_ptr<ChunkBuffer> buffer) override;
    // Sends the first reads now, before the first read() waits.
    void ask_ahead() { top_up(); }
    // The size the server reports, in place of the one given at the start; before the first read().
    void expect_size(std::uint64_t size) { expected_size_ = size; }

private:
    struct InFlight {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        PendingReply reply;
    };
    InFlight request(std::uint64_t offset, std::uint32_t length);
    void top_up();

    RemoteFile& file_;
    std::uint64_t expected_size_;
    const std::uint32_t request_length_;
    std::deque<InFlight> in_flight_;  // by offset, oldest first
    std::uint64_t next_offset_ = 0;   // where the next new request starts
    std::uint64_t taken_ = 0;         // bytes handed to the copy
    bool ended_ = false;
};

// Borrows the file; a chunk goes out as as many WRITEs as the server's limits ask for, up to 8 of
// them unanswered (more only queue up in the SSH channel and made a 256 MiB upload twice as
// slow), each answer checked as it is collected.
class RemoteSink final : public ChunkSink {
public:
    explicit RemoteSink(RemoteFile& file) : file_(file) {}
    boost::asio::awaitable<std::expected<void, std::string>> write(std::shared_ptr<ChunkBuffer> buffer, std::size_t bytes) override;

private:
    RemoteFile& file_;
};

}  // namespace quorvane::sftp::detail
