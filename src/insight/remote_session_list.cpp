/*
 * Lists the agents' sessions found on a server through one SFTP client. It walks the three stores
 * below the remote home, sorts all the files together by modification time and only then opens
 * them, newest first, reading just the head of each for agent_session_parse. Gemini files also
 * need project_root, which fetches the working folder from a separate file near the session. A
 * file that can't be opened or parsed is skipped.
 */
#include "insight/remote_sessions.h"
#include "insight/server_access.h"
#include "insight/session_list.h"
#include "util/utf8.h"

namespace quorvane::insight {
namespace {

constexpr std::size_t project_root_bytes = 4096;

// The folder two levels above a session file, "" when the path has fewer than two "/".
std::string grandparent_of(std::string_view path) {
    // "/h/.gemini/tmp/p/chats/s.json" gives "/h/.gemini/tmp/p".
    auto last = path.rfind('/');
    // A slash at position 0 must stop here: last - 1 would wrap round to the largest value, and
    // the second search would find the same slash again.
    if (last == std::string_view::npos || last == 0) return {};
    auto second = path.rfind('/', last - 1);
    if (second == std::string_view::npos) return {};
    return std::string(path.substr(0, second));
}

boost::asio::awaitable<std::optional<std::string>> project_root(const sftp::SftpClient& client, std::string_view path) {
    auto file = co_await client.open(grandparent_of(path) + "/.project_root");
    if (!file) co_return std::nullopt;
    // Reads at most 4096 bytes; white space around the path, such as a final newline, is trimmed,
    // and a blank file counts as no root.
    auto text = util::utf8_lossy(co_await sftp::sftp_read_exact(*file, project_root_bytes));
    auto root = util::trim_white_space(text);
    if (root.empty()) co_return std::nullopt;
    co_return std::string(root);
}

}  // namespace

boost::asio::awaitable<std::vector<AgentSessionInfo>> agent_sessions_scan_remote(const sftp::SftpClient& client) {
    auto home = co_await remote_home(client);
    const std::pair<const char*, AgentKind> roots[] = {
        {"/.claude/projects", AgentKind::Claude}, {"/.codex/sessions", AgentKind::Codex}, {"/.gemini/tmp", AgentKind::Gemini}};
    std::vector<SessionCandidate> candidates;
    for (const auto& [root, agent] : roots) {
        std::vector<sftp::WalkRecord> found;
        co_await sftp::sftp_walk_remote(client, home + root, found);
        // Remote times are in seconds. Widening to 64 bits before multiplying matters, as
        // 1,700,000,000 s becomes 1,700,000,000,000 ms, far beyond 32 bits.
        for (auto& f : found) candidates.push_back({std::move(f.path), std::uint64_t{f.mtime} * 1000, agent});
    }
    sort_newest_first(candidates);

    std::vector<AgentSessionInfo> sessions;
    for (auto& c : candidates) {
        // Counts parsed sessions, not candidates, so files that are skipped don't use up places in
        // the list.
        if (sessions.size() >= session_list_limit) break;
        std::string head;
        {
            // The inner block ends the file's lifetime before project_root opens another one.
            auto file = co_await client.open(c.path);
            if (!file) continue;
            head = util::utf8_lossy(co_await sftp::sftp_read_exact(*file, session_head_bytes));
        }
        std::optional<std::string> cwd_hint;
        if (c.agent == AgentKind::Gemini) cwd_hint = co_await project_root(client, c.path);
        auto info = agent_session_parse(c.agent, head, c.mtime_ms, util::utf8_lossy(c.path), std::move(cwd_hint));
        if (info) sessions.push_back(std::move(*info));
    }
    co_return sessions;
}

}  // namespace quorvane::insight
