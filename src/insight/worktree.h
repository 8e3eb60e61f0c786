#pragma once
// Whether a folder is a linked git worktree and what removing it would lose: one shell script that
// prints every fact, and the reading of what it printed.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace quorvane::insight {

// The empty record stands for every folder that is not a linked worktree.
struct WorktreeInfo {
    bool is_worktree = false;
    std::string repo;    // the main repository folder
    std::string branch;  // "HEAD" when detached
    std::uint32_t modified = 0;
    std::uint32_t untracked = 0;
    bool merged = false;              // the branch is merged into the main worktree's HEAD
    std::vector<std::string> status;  // porcelain status lines, at most 200
    std::vector<std::string> diff;    // diff summary lines against the main worktree's HEAD, at most 200
    bool truncated = false;           // status or diff had more than 200 lines

    bool operator==(const WorktreeInfo&) const = default;
};

// One line of POSIX shell run in `path`, which is quoted for the shell and passed as sent.
std::string build_worktree_probe_script(std::string_view path);

// Any output gives a record; output of a folder outside a linked worktree gives the empty one.
WorktreeInfo worktree_parse(std::string_view output);

// {"isWorktree":…,"repo":…,"branch":…,"modified":…,"untracked":…,"merged":…,"status":[…],"diff":[…],"truncated":…}
Json worktree_info_json(const WorktreeInfo& info);

// Runs the script with the local `sh` and reads its output. Blocking.
std::expected<WorktreeInfo, std::string> probe_worktree_local(std::string_view path);

// Runs the script on an exec channel of the server's live connection, else of a new one; one
// attempt, its output kept up to about 64 KiB.
boost::asio::awaitable<std::expected<WorktreeInfo, std::string>> probe_worktree_remote(std::string server_id,
                                                                                       std::string path);

}  // namespace quorvane::insight
