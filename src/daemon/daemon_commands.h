#pragma once
// The page's commands for the sessions the background daemon keeps alive. Tasks, all three.
#include "app/call.h"

namespace quorvane::daemon {

// {} → [{id, ageSecs, attached, cwd}], the daemon's order; [] on every failure.
boost::asio::awaitable<app::Result> daemon_sessions(const app::Call& call);
// {sessionId} → null; asks the daemon to end the session, answered or not.
boost::asio::awaitable<app::Result> daemon_close(const app::Call& call);
// {sessionId, since} → {from, position, lost}, with the session registered again.
boost::asio::awaitable<app::Result> local_reattach(const app::Call& call);

}  // namespace quorvane::daemon
