#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

namespace quorvane::daemond {

// The working folder of a process, from /proc/<pid>/cwd; none when it cannot be read.
std::optional<std::string> session_cwd(pid_t pid);

}  // namespace quorvane::daemond
