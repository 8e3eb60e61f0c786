#pragma once
// The page's commands for the sessions the background daemon keeps alive. Tasks, all three.
#include "command/call.h"

namespace quorvane::daemon {

// {} → [{id, ageSecs, attached, cwd}], the daemon's order; [] on every failure.
boost::asio::awaitable<command::Result> daemon_sessions(const command::Call& call);
// {sessionId} → null; asks the daemon to end the session, answered or not.
boost::asio::awaitable<command::Result> daemon_close(const command::Call& call);
// {sessionId, since} → {from, position, lost}, with the session registered again.
boost::asio::awaitable<command::Result> local_reattach(const command::Call& call);

}  // namespace quorvane::daemon
