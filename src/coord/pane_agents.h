#pragma once
#include "command/call.h"

namespace quorvane::coord {

struct PaneAgentsArgs {
    std::vector<std::string> session_ids;
    static constexpr auto fields() {
        return std::tuple{command::arg("sessionIds", &PaneAgentsArgs::session_ids)};
    }
};

// `pane_agents` {sessionIds} → {sessionId: "claude" | "codex" | "gemini"} for the in-process local
// panes under whose shell one of the agents runs. Inline: it blocks its thread while it looks.
command::Result pane_agents(const command::CallWith<PaneAgentsArgs>& call);

}  // namespace quorvane::coord
