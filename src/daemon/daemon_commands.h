#pragma once
// The page's commands for the sessions the background daemon keeps alive. Tasks, all three.
#include "command/call.h"

namespace quorvane::session {
class SessionManager;
}
namespace quorvane::daemon {

// {} → [{id, ageSecs, attached, cwd}], the daemon's order; [] on every failure.
boost::asio::awaitable<command::Result> daemon_sessions(session::SessionManager& sessions, const command::Call& call);
struct DaemonCloseArgs {
    std::string session_id;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &DaemonCloseArgs::session_id)};
    }
};

struct LocalReattachArgs {
    std::string session_id;
    std::optional<std::uint64_t> since;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &LocalReattachArgs::session_id),
                          command::arg("since", &LocalReattachArgs::since)};
    }
};

// {sessionId} → null; asks the daemon to end the session, answered or not.
boost::asio::awaitable<command::Result> daemon_close(session::SessionManager& sessions, const command::CallWith<DaemonCloseArgs>& call);
// {sessionId, since} → {from, position, lost}, with the session registered again.
boost::asio::awaitable<command::Result> local_reattach(session::SessionManager& sessions, const command::CallWith<LocalReattachArgs>& call);

}  // namespace quorvane::daemon
