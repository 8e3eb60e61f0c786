#pragma once
// The page's record of each pane, and whether the pane takes part in coordination.
#include <optional>
#include <string>

#include "command/call.h"
#include "coord/coord_state.h"

namespace quorvane::coord {

// The user's override; else the decision kept in a record stored with a folder; else a saved
// server with coordination allowed, or, for a local pane, a project with coordination on that
// holds its folder. A pane on a remote host reports its folder through its own output, so its
// folder admits nothing.
boost::asio::awaitable<bool> pane_allowed(command::AppContext& app, CoordState& state, const CoordPane& pane,
                                          std::optional<std::string> server_id, std::optional<bool> allow_override);

// Stores the record whole; a spawned pane whose agent shows its interface idle counts as started.
void upsert_pane(CoordState& state, CoordPane pane);

struct CoordUpdateArgs {
    std::string session_id;
    std::string name;
    std::string cwd;
    std::string agent_state;
    std::string kind;
    bool tui;
    std::optional<std::string> server_id;
    std::optional<bool> allow_override;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionId", &CoordUpdateArgs::session_id),
                          command::arg("name", &CoordUpdateArgs::name),
                          command::arg("cwd", &CoordUpdateArgs::cwd),
                          command::arg("agentState", &CoordUpdateArgs::agent_state),
                          command::arg("kind", &CoordUpdateArgs::kind),
                          command::arg("tui", &CoordUpdateArgs::tui),
                          command::arg("serverId", &CoordUpdateArgs::server_id),
                          command::arg("allowOverride", &CoordUpdateArgs::allow_override)};
    }
};

// `coord_update` {sessionId, name, cwd, agentState, kind, tui, serverId?, allowOverride?} → allowed.
boost::asio::awaitable<command::Result> coord_update(CoordState& state, const command::CallWith<CoordUpdateArgs>& call);

}  // namespace quorvane::coord
