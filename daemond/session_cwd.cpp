/*
 * Reads the link without throwing, so a process that has gone or may not be inspected gives
 * nullopt.
 */
#include "daemond/session_cwd.h"

#include <filesystem>

namespace quorvane::daemond {

std::optional<std::string> session_cwd(pid_t pid) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
    if (ec) return std::nullopt;
    return target.string();
}

}  // namespace quorvane::daemond
