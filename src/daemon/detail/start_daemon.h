#pragma once
#include <filesystem>

namespace quorvane::daemon::detail {

// Starts `exe` with no arguments, detached from this process (a double fork: it is not our child
// and is never waited for), in a session of its own, with standard input, output and error on
// /dev/null. True when the program was executed. Blocking: run it on the blocking pool.
bool start_detached(const std::filesystem::path& exe);

}  // namespace quorvane::daemon::detail
