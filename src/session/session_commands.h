#pragma once
// The page's commands for open sessions of every kind (the "ssh_" names serve local and daemon-held
// sessions too) and for session logs.
#include "command/call.h"

namespace quorvane::session {

class SessionManager;

struct SessionIdArgs {
    std::string session_id;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &SessionIdArgs::session_id)};
    }
};

struct SshSendArgs {
    std::string session_id;
    std::string b64;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &SshSendArgs::session_id), command::arg("b64", &SshSendArgs::b64)};
    }
};

struct SshAckArgs {
    std::string session_id;
    std::uint64_t bytes;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &SshAckArgs::session_id),
                          command::arg("bytes", &SshAckArgs::bytes)};
    }
};

struct SshResizeArgs {
    std::string session_id;
    std::uint32_t cols;
    std::uint32_t rows;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &SshResizeArgs::session_id),
                          command::arg("cols", &SshResizeArgs::cols),
                          command::arg("rows", &SshResizeArgs::rows)};
    }
};

struct SessionLogToggleArgs {
    std::string session_id;
    std::string title;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &SessionLogToggleArgs::session_id),
                          command::arg("title", &SessionLogToggleArgs::title)};
    }
};

// Tasks.
boost::asio::awaitable<command::Result> ssh_send(SessionManager& sessions, const command::CallWith<SshSendArgs>& call);          // sessionId, b64 → null
boost::asio::awaitable<command::Result> ssh_ack(SessionManager& sessions, const command::CallWith<SshAckArgs>& call);            // sessionId, bytes → null
boost::asio::awaitable<command::Result> ssh_resize(SessionManager& sessions, const command::CallWith<SshResizeArgs>& call);      // sessionId, cols, rows → null
boost::asio::awaitable<command::Result> ssh_disconnect(SessionManager& sessions, const command::CallWith<SessionIdArgs>& call);  // sessionId → null

// Inline.
command::Result session_is_daemon(const command::CallWith<SessionIdArgs>& call);                                    // sessionId → boolean
command::Result session_log_toggle(SessionManager& sessions, const command::CallWith<SessionLogToggleArgs>& call);  // sessionId, title → log path or null
command::Result session_log_active(const command::CallWith<SessionIdArgs>& call);                                   // sessionId → boolean

}  // namespace quorvane::session
