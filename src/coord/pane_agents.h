#pragma once
#include "command/call.h"

namespace quorvane::coord {

// `pane_agents` {sessionIds} → {sessionId: "claude" | "codex" | "gemini"} for the in-process local
// panes under whose shell one of the agents runs. Inline: it blocks its thread while it looks.
command::Result pane_agents(const command::Call& call);

}  // namespace quorvane::coord
