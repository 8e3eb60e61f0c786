#pragma once
// The page's commands for scrollback snapshots, kept in the folder scrollback of the data folder.
// The snapshot is opaque bytes, and its session, position and owner are opaque values.
#include "app/call.h"

namespace quorvane::scrollback {

// Tasks: their file work runs on the blocking pool.
boost::asio::awaitable<app::Result> scrollback_save(const app::Call& call);      // id, b64, session?, pos?, owner? → null
boost::asio::awaitable<app::Result> scrollback_load(const app::Call& call);      // id → Base64 tail or null
boost::asio::awaitable<app::Result> scrollback_position(const app::Call& call);  // id, session → number or null
boost::asio::awaitable<app::Result> scrollback_session(const app::Call& call);   // id, owner → session id or null
boost::asio::awaitable<app::Result> scrollback_gc(const app::Call& call);        // keep → null

// Inline.
app::Result scrollback_delete(const app::Call& call);  // id → null

}  // namespace quorvane::scrollback
