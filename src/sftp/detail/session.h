#pragma once
// What an SftpClient and a RemoteFile share: the engine and the session's settings.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "sftp/detail/engine.h"
#include "sftp/session_settings.h"

namespace quorvane::sftp::detail {

inline constexpr auto request_limit = std::chrono::seconds(10);

struct Session {
    std::shared_ptr<Engine> engine;
    SessionSettings settings;
};

struct OpenFile {
    std::shared_ptr<Engine> engine;
    std::string handle;
    std::uint64_t offset = 0;
    std::deque<PendingReply> writes;  // unanswered, oldest first
    std::uint64_t read_length = 0;
    std::uint64_t write_length = 0;
    bool fsync = false;
    bool closed = false;
};

// The failure a reply that is not the one wanted stands for: its status, or "Unexpected packet".
std::string failure_of(const Reply& reply);
// A status reply: OK is success, anything else its failure.
std::expected<void, std::string> status_result(const ReplyResult& reply);

// Starts the protocol on an engine whose channel is open: INIT, VERSION, the limits request.
// Errors: "sftp init failed: " and the cause.
boost::asio::awaitable<std::expected<std::shared_ptr<Session>, std::string>> start_session(std::shared_ptr<Engine> engine);

}  // namespace quorvane::sftp::detail
