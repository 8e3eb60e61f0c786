#pragma once
// The baseline: a tmux server of its own with five panes side by side, each catting the file, and
// one client attached in a real pseudo-terminal whose output is read and thrown away.
#include "daemon_throughput/rig.h"

namespace quorvane::bench::daemon_rig {

RunFigures run_tmux_panes(const fs::path& input, const fs::path& folder);

}  // namespace quorvane::bench::daemon_rig
