#include <chrono>

#include "insight/worktree.h"
#include "util/child_output.h"
#include "util/utf8.h"

namespace quorvane::insight {
namespace {

using namespace std::chrono_literals;

// git in a very large repository is slow, but a probe that hangs (a stuck network file system, a
// credential prompt) must not hold the dialog open for ever.
constexpr auto probe_time_limit = 30s;
constexpr std::string_view failure_prefix = "cannot run git: ";

}  // namespace

std::expected<WorktreeInfo, std::string> probe_worktree_local(std::string_view path) {
    auto fail = [](const std::string& cause) { return std::unexpected(std::string(failure_prefix) + cause); };
    // The shell and what it starts form one process group, so a probe past its time is ended whole.
    util::ChildOptions options;
    options.detach = util::ChildOptions::Detach::group;
    options.time_limit = probe_time_limit;
    auto run = util::run_child({"sh", "-c", build_worktree_probe_script(path)}, options);
    if (!run) return fail(run.error());
    if (run->timed_out) return fail("timed out (30s)");
    // Only the standard output is read; what the shell printed to its error output is dropped.
    return worktree_parse(util::utf8_lossy(run->out));
}

}  // namespace quorvane::insight
