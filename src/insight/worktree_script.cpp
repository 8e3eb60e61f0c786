#include <charconv>

#include "insight/worktree.h"
#include "util/utf8.h"

namespace quorvane::insight {
namespace {

constexpr std::string_view marker = "--8<--";
constexpr std::string_view head_lines = "201";
constexpr std::size_t kept_lines = 200;

// Inside single quotes the shell takes every character as it is, except the quote itself.
std::string single_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::vector<std::string_view> output_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        auto line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = nl + 1;
    }
    return lines;
}

std::uint32_t count_of(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint32_t n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return n;
}

std::string repo_of(std::string_view common_dir) {
    while (common_dir.ends_with('/')) common_dir.remove_suffix(1);
    while (common_dir.ends_with('\\')) common_dir.remove_suffix(1);
    if (common_dir.ends_with("/.git") || common_dir.ends_with("\\.git")) common_dir.remove_suffix(5);
    return std::string(common_dir);
}

void keep_at_most(std::vector<std::string>& lines, bool& truncated) {
    if (lines.size() <= kept_lines) return;
    lines.resize(kept_lines);
    truncated = true;
}

}  // namespace

std::string build_worktree_probe_script(std::string_view path) {
    const std::string m(marker);
    const std::string head = "head -n " + std::string(head_lines);
    const std::string main_worktree = "git -C \"$(git rev-parse --git-common-dir)/..\"";
    const std::vector<std::string> commands = {
        "cd " + single_quoted(path) + " 2>/dev/null || exit 9",
        "git rev-parse --git-dir 2>/dev/null || exit 9",
        "git rev-parse --git-common-dir",
        "git rev-parse --abbrev-ref HEAD",
        "git status --porcelain | grep -c '^?"
        "?'",  // split: "??'" reads as a trigraph
        "git status --porcelain | grep -vc '^?"
        "?'",
        "echo '" + m + "merged'",
        main_worktree + " branch --merged HEAD --format='%(refname:short)'",
        "echo '" + m + "status'",
        "git status --porcelain | " + head,
        "echo '" + m + "diff'",
        "base=$(" + main_worktree + " rev-parse HEAD 2>/dev/null)",
        "if [ -n \"$base\" ]; then git diff --stat=80 \"$base\"...HEAD 2>/dev/null | " + head + "; fi",
    };
    std::string script;
    for (const auto& c : commands) {
        if (!script.empty()) script += "; ";
        script += c;
    }
    return script;
}

WorktreeInfo worktree_parse(std::string_view output) {
    auto lines = output_lines(output);
    WorktreeInfo info;
    if (lines.size() < 2) return info;
    std::string_view git_dir = util::trim_white_space(lines[0]);
    std::string_view common_dir = util::trim_white_space(lines[1]);
    if (git_dir == common_dir) return info;

    info.is_worktree = true;
    auto line = [&](std::size_t i) { return i < lines.size() ? util::trim_white_space(lines[i]) : std::string_view(); };
    info.branch = std::string(line(2));
    info.untracked = count_of(line(3));
    info.modified = count_of(line(4));

    enum class Section { merged,
                         status,
                         diff } section = Section::merged;
    std::vector<std::string_view> merged;
    for (std::size_t i = 5; i < lines.size(); ++i) {
        std::string_view t = util::trim_white_space(lines[i]);
        if (t.starts_with(marker)) {
            auto name = t.substr(marker.size());
            section = name == "status" ? Section::status : name == "diff" ? Section::diff
                                                                          : Section::merged;
            continue;
        }
        if (t.empty()) continue;
        switch (section) {
            case Section::merged: merged.push_back(t); break;
            case Section::status: info.status.emplace_back(util::trim_white_space_end(lines[i])); break;
            case Section::diff: info.diff.emplace_back(util::trim_white_space_end(lines[i])); break;
        }
    }
    keep_at_most(info.status, info.truncated);
    keep_at_most(info.diff, info.truncated);
    for (auto name : merged) info.merged = info.merged || name == info.branch;
    info.repo = repo_of(common_dir);
    return info;
}

Json worktree_info_json(const WorktreeInfo& info) {
    return {{"isWorktree", info.is_worktree}, {"repo", info.repo}, {"branch", info.branch}, {"modified", info.modified}, {"untracked", info.untracked}, {"merged", info.merged}, {"status", info.status}, {"diff", info.diff}, {"truncated", info.truncated}};
}

}  // namespace quorvane::insight
