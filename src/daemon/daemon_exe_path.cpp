#include "daemon/autostart.h"

#include <sys/stat.h>

#include <vector>

#include "util/lasting_program.h"

namespace quorvane::daemon {
namespace fs = std::filesystem;
namespace {

constexpr const char* program_name = "quorvane-daemon";

bool metadata_readable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

std::optional<fs::path> daemon_exe_path(DaemonSearch search) {
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (search == DaemonSearch::installed) {
        if (ec) return std::nullopt;
        return util::lasting_program(program_name, exe);
    }
    std::vector<fs::path> candidates;
    if (!ec && exe.has_parent_path()) candidates.push_back(exe.parent_path() / program_name);
    candidates.push_back(fs::path(QUORVANE_INSTALL_BINDIR) / program_name);
#ifndef NDEBUG
    // A program started from a source checkout finds a daemon built there. Paths found this way
    // depend on where the program happened to be started, so the autostart entry never uses them.
    if (auto cwd = fs::current_path(ec); !ec) {
        candidates.push_back(cwd / ".." / "build" / program_name);
        candidates.push_back(cwd / "build" / program_name);
    }
#endif
    for (auto& candidate : candidates) {
        if (metadata_readable(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace quorvane::daemon
