#pragma once
// The page's commands for scrollback snapshots, kept in the folder scrollback of the data folder.
// The snapshot is opaque bytes, and its session, position and owner are opaque values.
#include "command/call.h"

namespace quorvane::scrollback {

// Tasks: their file work runs on the blocking pool.
boost::asio::awaitable<command::Result> scrollback_save(const command::Call& call);      // id, b64, session?, pos?, owner? → null
boost::asio::awaitable<command::Result> scrollback_load(const command::Call& call);      // id → Base64 tail or null
boost::asio::awaitable<command::Result> scrollback_position(const command::Call& call);  // id, session → number or null
boost::asio::awaitable<command::Result> scrollback_session(const command::Call& call);   // id, owner → session id or null
boost::asio::awaitable<command::Result> scrollback_gc(const command::Call& call);        // keep → null

// Inline.
command::Result scrollback_delete(const command::Call& call);  // id → null

}  // namespace quorvane::scrollback
