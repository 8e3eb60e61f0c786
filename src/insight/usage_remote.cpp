#include "insight/usage_remote.h"

#include "insight/detail/json_lines.h"
#include "insight/server_access.h"
#include "insight/usage_report.h"
#include "util/clock.h"
#include "util/utf8.h"

namespace quorvane::insight {
namespace {

using namespace std::chrono_literals;
using simdjson::dom::element;

constexpr std::uint64_t tail_bytes = 8 * 1024 * 1024;
constexpr auto counted_window = 24h;

std::string joined(const std::string& folder, std::string_view name) {
    return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

std::string expand_home(const std::string& home, const std::string& project) {
    if (!project.starts_with('~')) return project;
    std::string_view rest = std::string_view(project).substr(1);
    while (rest.starts_with('/')) rest.remove_prefix(1);
    return home + "/" + std::string(rest);
}

void add(UsageTotals& t, std::uint64_t in, std::uint64_t out, std::uint64_t cache_write, std::uint64_t cache_read,
         double cost) {
    t.input += in;
    t.output += out;
    t.cache_write += cache_write;
    t.cache_read += cache_read;
    t.cost_usd += cost;
    t.messages += 1;
}

void add_claude_line(element line, UtcInstant cutoff, std::unordered_set<std::string>& seen,
                     const std::vector<std::string>& project_keys, UsageTotals& total, std::vector<UsageTotals>& by_project) {
    if (!line.is_object()) return;
    auto stamp_text = detail::json_get_string(line, "timestamp");
    if (!stamp_text) return;
    auto stamp = parse_rfc3339(*stamp_text);
    if (!stamp || *stamp < cutoff) return;
    element message = detail::json_member(line, "message").value_or(line);
    if (!message.is_object()) return;
    auto usage = detail::json_member(message, "usage");
    if (!usage) return;
    std::string_view id = detail::json_get_string(message, "id").value_or("");
    std::string_view request_id = detail::json_get_string(line, "requestId").value_or("");
    // Recorded before the counts are looked at: a later line with the same key never counts.
    if ((!id.empty() || !request_id.empty()) && !seen.insert(std::string(id) + ":" + std::string(request_id)).second) return;
    std::uint64_t in = detail::json_get_u64(*usage, "input_tokens");
    std::uint64_t out = detail::json_get_u64(*usage, "output_tokens");
    std::uint64_t cache_write = detail::json_get_u64(*usage, "cache_creation_input_tokens");
    std::uint64_t cache_read = detail::json_get_u64(*usage, "cache_read_input_tokens");
    if (in + out + cache_write + cache_read == 0) return;
    double cost = message_cost(detail::json_get_string(message, "model").value_or("sonnet"),
                               {.input = in, .output = out, .cache_write = cache_write, .cache_read = cache_read});
    add(total, in, out, cache_write, cache_read, cost);
    auto cwd = detail::json_get_string(line, "cwd");
    if (!cwd || cwd->empty()) return;
    const std::string cwd_key = normalize_path_key(*cwd);
    for (std::size_t i = 0; i < project_keys.size(); ++i) {
        if (path_key_within(cwd_key, project_keys[i])) {
            add(by_project[i], in, out, cache_write, cache_read, cost);
            return;
        }
    }
}

// The file's text, or its last 8 MiB from their first full line; nothing when the seek fails.
boost::asio::awaitable<std::optional<std::string>> log_text(sftp::RemoteFile& file, std::uint64_t size) {
    const bool tail = size > tail_bytes;
    if (tail) {
        auto moved = co_await file.seek(sftp::SeekFrom::start, static_cast<std::int64_t>(size - tail_bytes));
        if (!moved) co_return std::nullopt;
    }
    std::string text = util::utf8_lossy(co_await sftp::sftp_read_exact(file, tail ? tail_bytes : size));
    if (tail) {
        auto nl = text.find('\n');
        text.erase(0, nl == std::string::npos ? text.size() : nl + 1);
    }
    co_return text;
}

}  // namespace

void parse_claude_usage_line(std::string_view text, UtcInstant cutoff, std::unordered_set<std::string>& seen,
                             const std::vector<std::string>& project_keys, UsageTotals& total,
                             std::vector<UsageTotals>& by_project) {
    simdjson::dom::parser parser;
    detail::PaddedText padded{std::string(text)};
    detail::for_each_json_line(parser, padded, text.size(), [&](element line) {
        add_claude_line(line, cutoff, seen, project_keys, total, by_project);
    });
}

boost::asio::awaitable<UsageReport> usage_report_remote(const sftp::SftpClient& client,
                                                        const std::vector<std::string>& projects) {
    const std::string home = co_await remote_home(client);
    const std::string claude_root = home + "/.claude/projects";
    std::vector<std::string> project_keys;
    for (const auto& p : projects) project_keys.push_back(normalize_path_key(expand_home(home, p)));
    UsageReport report;
    report.by_project.resize(projects.size());
    const UtcInstant cutoff =
        std::chrono::time_point_cast<std::chrono::nanoseconds>(util::clock().now()) - counted_window;
    const auto cutoff_seconds = std::chrono::floor<std::chrono::seconds>(cutoff).time_since_epoch().count();
    const std::uint32_t file_cutoff = cutoff_seconds < 0 ? 0 : static_cast<std::uint32_t>(cutoff_seconds);
    std::unordered_set<std::string> seen;

    // Without Claude's folder there is nothing of Claude to count, but Codex's use still is.
    auto folders = co_await client.read_dir(claude_root);
    if (folders) {
        report.total.found = true;
        for (auto& p : report.by_project) p.found = true;
        for (const auto& folder : *folders) {
            if (folder.name == "." || folder.name == ".." || !folder.attrs.is_dir()) continue;
            const std::string project_folder = joined(claude_root, folder.name);
            auto logs = co_await client.read_dir(project_folder);
            if (!logs) continue;
            for (const auto& log : *logs) {
                if (log.name.size() < 6 || !log.name.ends_with(".jsonl")) continue;
                if (log.attrs.mtime.value_or(0) < file_cutoff) continue;
                auto file = co_await client.open(joined(project_folder, log.name));
                if (!file) continue;
                auto text = co_await log_text(*file, log.attrs.size.value_or(0));
                if (text) parse_claude_usage_line(*text, cutoff, seen, project_keys, report.total, report.by_project);
            }
        }
    }

    std::vector<sftp::WalkRecord> codex_logs;
    co_await sftp::sftp_walk_remote(client, home + "/.codex/sessions", codex_logs);
    for (const auto& log : codex_logs) {
        if (log.mtime < file_cutoff) continue;
        auto file = co_await client.open(log.path);
        if (!file) continue;
        auto attributes = co_await client.metadata(log.path);
        std::uint64_t size = attributes ? attributes->size.value_or(0) : 0;
        auto text = co_await log_text(*file, size);
        if (text) parse_codex_token_count(*text, cutoff, report.total);
    }
    co_return report;
}

}  // namespace quorvane::insight
