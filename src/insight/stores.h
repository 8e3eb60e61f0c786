#pragma once
// Where the agents keep their files below the user's profile folder, and the collector of their
// log files. Agent insight only reads these folders.
#include <filesystem>
#include <optional>
#include <vector>

namespace quorvane::insight {

// The current user's profile folder, looked up anew on every call; nothing when there is none.
std::optional<std::filesystem::path> profile_dir();

// The agents' stores, each below a profile folder.
std::filesystem::path claude_projects_dir(const std::filesystem::path& profile);
std::filesystem::path claude_credentials_file(const std::filesystem::path& profile);
std::filesystem::path codex_sessions_dir(const std::filesystem::path& profile);
std::filesystem::path gemini_tmp_dir(const std::filesystem::path& profile);

// Appends to `out` every file below `root`, at any depth, whose name has the extension "jsonl"
// (case counts). Links are followed; a folder already on the way down from `root` is not entered
// again, so a link back to an ancestor ends there while other links to folders are still followed.
// Paths begin with `root`; nothing is sorted and nothing is reported.
void walk_dir_files(const std::filesystem::path& root, std::vector<std::filesystem::path>& out);

}  // namespace quorvane::insight
