#pragma once
// Ours: the real daemon program and `quorvane --stdio` holding five daemon shells, each catting the
// file, with every "ssh-data" acknowledged as soon as it arrives, as the page does.
#include "daemon_throughput/rig.h"

namespace quorvane::bench::daemon_rig {

struct Programs {
    std::string app;
    std::string daemon;
};

RunFigures run_daemon_panes(const Programs& programs, const fs::path& input, const fs::path& folder);

}  // namespace quorvane::bench::daemon_rig
