#include "insight/usage_report.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <map>
#include <mutex>
#include <optional>
#include <set>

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

// The keys a scan has counted: open addressing on the keys' hashes, so that counting the whole
// cache allocates two arrays rather than a node per key, and a probe reads a record only when its
// hash matches.
class CountedKeys {
public:
    explicit CountedKeys(std::size_t records)
        : hashes_(std::bit_ceil(std::max<std::size_t>(16, records * 2)), 0), records_(hashes_.size(), nullptr) {}

    // False when a record with the same key was counted already.
    bool insert(const detail::UsageRecord& r) {
        const std::size_t mask = hashes_.size() - 1;
        const std::size_t hash = r.key_hash == 0 ? 1 : r.key_hash;  // 0 marks a free slot
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            if (hashes_[i] == 0) {
                hashes_[i] = hash;
                records_[i] = &r;
                return true;
            }
            if (hashes_[i] == hash && records_[i]->key == r.key) return false;
        }
    }

private:
    std::vector<std::size_t> hashes_;
    std::vector<const detail::UsageRecord*> records_;
};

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

    std::vector<std::string> project_keys;
    for (const auto& p : projects) project_keys.push_back(normalize_path_key(p));
    std::size_t record_count = 0;
    for (const auto& [path, entry] : s.claude_logs) record_count += entry.records.size();

    UsageTotals claude;
    CountedKeys counted(record_count);
    for (const auto& [path, entry] : s.claude_logs) {
        for (const auto& r : entry.records) {
            // The same message reached through two files or two paths counts once.
            if (!r.key.empty() && !counted.insert(r)) continue;
            add_record(claude, r);
            if (r.cwd_key.empty()) continue;
            for (std::size_t i = 0; i < project_keys.size(); ++i) {
                if (path_key_within(r.cwd_key, project_keys[i])) {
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
