#pragma once
// The page's commands for open sessions of every kind (the "ssh_" names serve local and daemon-held
// sessions too) and for session logs.
#include "app/call.h"

namespace quorvane::session {

// Tasks.
boost::asio::awaitable<app::Result> ssh_send(const app::Call& call);        // sessionId, b64 → null
boost::asio::awaitable<app::Result> ssh_ack(const app::Call& call);         // sessionId, bytes → null
boost::asio::awaitable<app::Result> ssh_resize(const app::Call& call);      // sessionId, cols, rows → null
boost::asio::awaitable<app::Result> ssh_disconnect(const app::Call& call);  // sessionId → null

// Inline.
app::Result session_is_daemon(const app::Call& call);   // sessionId → boolean
app::Result session_log_toggle(const app::Call& call);  // sessionId, title → log path or null
app::Result session_log_active(const app::Call& call);  // sessionId → boolean

}  // namespace quorvane::session
