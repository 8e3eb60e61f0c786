#include "insight/usage_report.h"

#include <simdjson.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>

#include "insight/detail/claude_log.h"
#include "insight/detail/codex_usage.h"
#include "insight/detail/file_times.h"
#include "insight/stores.h"
#include "util/clock.h"

namespace quorvane::insight {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto counted_window = 24h;
constexpr auto codex_reuse_limit = 120s;

UtcInstant cutoff_now() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(util::clock().now()) - counted_window;
}

void add_record(UsageTotals& t, const detail::UsageRecord& r) {
    t.input += r.input;
    t.output += r.output;
    t.cache_write += r.cache_creation;
    t.cache_read += r.cache_read;
    t.cost_usd += r.cost_usd;
    t.messages += 1;
}

struct CodexSums {
    UsageTotals totals;
    std::chrono::steady_clock::time_point computed;
};

}  // namespace

struct UsageCaches::State {
    // Lock order: claude_mutex, then codex_mutex.
    std::mutex claude_mutex;
    std::map<fs::path, detail::ClaudeLogEntry> claude_logs;
    simdjson::dom::parser parser;  // used under claude_mutex
    std::mutex codex_mutex;
    std::optional<CodexSums> codex;

    UsageTotals codex_sums() {
        {
            std::lock_guard lock(codex_mutex);
            if (codex && std::chrono::steady_clock::now() - codex->computed < codex_reuse_limit) return codex->totals;
        }
        // Computed without the lock: it is never held while files are read.
        UsageTotals fresh = detail::compute_codex_usage(cutoff_now());
        std::lock_guard lock(codex_mutex);
        codex = CodexSums{fresh, std::chrono::steady_clock::now()};
        return fresh;
    }
};

UsageCaches::UsageCaches() : state_(std::make_unique<State>()) {}
UsageCaches::~UsageCaches() = default;

std::expected<UsageReport, std::string> UsageCaches::scan(const std::vector<std::string>& projects) {
    auto profile = profile_dir();
    if (!profile) return std::unexpected(std::string("no home dir"));
    UsageReport report;
    report.by_project.resize(projects.size());
    auto root = claude_projects_dir(*profile);
    if (!detail::file_facts(root)) return report;
    for (auto& p : report.by_project) p.found = true;

    std::vector<fs::path> paths;
    walk_dir_files(root, paths);
    const UtcInstant cutoff = cutoff_now();

    State& s = *state_;
    std::lock_guard lock(s.claude_mutex);
    std::set<fs::path> seen;
    for (const auto& path : paths) {
        auto facts = detail::file_facts(path);
        if (!facts || facts->modified < cutoff) continue;
        seen.insert(path);
        detail::refresh_claude_log(s.parser, path, facts->size, cutoff, s.claude_logs[path]);
    }
    std::erase_if(s.claude_logs, [&](const auto& item) { return !seen.contains(item.first); });

    UsageTotals claude;
    std::unordered_set<std::string_view> keys;
    for (const auto& [path, entry] : s.claude_logs) {
        for (const auto& r : entry.records) {
            // The same message reached through two files or two paths counts once.
            if (!r.key.empty() && !keys.insert(r.key).second) continue;
            add_record(claude, r);
            if (r.cwd.empty()) continue;
            for (std::size_t i = 0; i < projects.size(); ++i) {
                if (path_within(r.cwd, projects[i])) {
                    add_record(report.by_project[i], r);
                    break;
                }
            }
        }
    }

    UsageTotals codex = s.codex_sums();
    report.total = claude;
    report.total.input += codex.input;
    report.total.output += codex.output;
    report.total.cache_read += codex.cache_read;
    report.total.messages += codex.messages;
    report.total.found = true;
    return report;
}

std::expected<UsageReport, std::string> usage_report_scan(const std::vector<std::string>& projects) {
    static UsageCaches process_caches;
    return process_caches.scan(projects);
}

}  // namespace quorvane::insight
