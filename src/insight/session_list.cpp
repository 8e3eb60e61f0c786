#include "insight/session_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "insight/detail/regular_file.h"
#include "insight/stores.h"
#include "util/utf8.h"

namespace quorvane::insight {
namespace {

namespace fs = std::filesystem;

std::optional<std::uint64_t> mtime_ms_since_epoch(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

void collect(const fs::path& root, AgentKind agent, std::vector<SessionCandidate>& out) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) return;
    std::vector<fs::path> paths;
    walk_dir_files(root, paths);
    for (auto& path : paths) {
        auto mtime = mtime_ms_since_epoch(path);
        if (mtime) out.push_back({path.string(), *mtime, agent});
    }
}

// The project folder that Gemini writes two levels above its session files.
std::optional<std::string> gemini_project_root(const fs::path& session_file) {
    fs::path grandparent = session_file.parent_path().parent_path();
    if (grandparent.empty()) return std::nullopt;
    auto file = detail::open_regular_file(grandparent / ".project_root");
    if (!file) return std::nullopt;
    std::string text = detail::read_head(*file, file->size);
    if (!util::is_valid_utf8(text)) return std::nullopt;
    std::string_view root = util::trim_white_space(text);
    if (root.empty()) return std::nullopt;
    return std::string(root);
}

}  // namespace

void sort_newest_first(std::vector<SessionCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SessionCandidate& a, const SessionCandidate& b) { return a.mtime_ms > b.mtime_ms; });
}

std::expected<std::vector<AgentSessionInfo>, std::string> agent_sessions_scan() {
    auto profile = profile_dir();
    if (!profile) return std::unexpected(std::string("no home dir"));
    std::vector<SessionCandidate> candidates;
    collect(claude_projects_dir(*profile), AgentKind::Claude, candidates);
    collect(codex_sessions_dir(*profile), AgentKind::Codex, candidates);
    collect(gemini_tmp_dir(*profile), AgentKind::Gemini, candidates);
    sort_newest_first(candidates);

    std::vector<AgentSessionInfo> sessions;
    for (auto& c : candidates) {
        if (sessions.size() >= session_list_limit) break;
        auto file = detail::open_regular_file(c.path);
        if (!file) continue;
        std::string head = util::utf8_lossy(detail::read_head(*file, session_head_bytes));
        file.reset();
        std::optional<std::string> cwd_hint;
        if (c.agent == AgentKind::Gemini) cwd_hint = gemini_project_root(c.path);
        auto info = agent_session_parse(c.agent, head, c.mtime_ms, util::utf8_lossy(c.path), std::move(cwd_hint));
        if (info) sessions.push_back(std::move(*info));
    }
    return sessions;
}

}  // namespace quorvane::insight
