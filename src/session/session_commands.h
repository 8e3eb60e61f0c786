#pragma once
// The page's commands for open sessions of every kind (the "ssh_" names serve local and daemon-held
// sessions too) and for session logs.
#include "command/call.h"

namespace quorvane::session {

// Tasks.
boost::asio::awaitable<command::Result> ssh_send(const command::Call& call);        // sessionId, b64 → null
boost::asio::awaitable<command::Result> ssh_ack(const command::Call& call);         // sessionId, bytes → null
boost::asio::awaitable<command::Result> ssh_resize(const command::Call& call);      // sessionId, cols, rows → null
boost::asio::awaitable<command::Result> ssh_disconnect(const command::Call& call);  // sessionId → null

// Inline.
command::Result session_is_daemon(const command::Call& call);   // sessionId → boolean
command::Result session_log_toggle(const command::Call& call);  // sessionId, title → log path or null
command::Result session_log_active(const command::Call& call);  // sessionId → boolean

}  // namespace quorvane::session
