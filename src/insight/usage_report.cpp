#include "insight/usage_report.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "insight/detail/claude_log.h"
#include "insight/detail/claude_usage.h"
#include "insight/detail/codex_usage.h"
#include "insight/detail/file_times.h"
#include "insight/detail/run_parallel.h"
#include "insight/stores.h"
#include "util/clock.h"

namespace quorvane::insight {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto counted_window = 24h;
constexpr auto codex_reuse_limit = 120s;
constexpr std::size_t logs_per_thread = 4;
constexpr unsigned max_scan_threads = 8;

UtcInstant cutoff_now() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(util::clock().now()) - counted_window;
}

// One log to read: where it is, how long it is now, and how much of it was read before.
struct PendingRead {
    fs::path path;
    std::uint64_t size = 0;
    std::uint64_t consumed = 0;
};

// Reads the logs on up to one thread per reader, answering (path, read) in the order of `pending`.
// A first scan reads every log and is bound by parsing, which spreads over the cores; a later one
// reads a few new lines on this thread alone.
std::vector<std::pair<fs::path, detail::ClaudeLogRead>> read_logs(std::vector<detail::ClaudeLogReader>& readers,
                                                                  std::vector<PendingRead> pending) {
    std::vector<std::pair<fs::path, detail::ClaudeLogRead>> reads(pending.size());
    std::atomic<std::size_t> next = 0;
    auto read_some = [&](detail::ClaudeLogReader& reader) {
        for (std::size_t i; (i = next.fetch_add(1)) < pending.size();) {
            auto read = reader.read(pending[i].path, pending[i].size, pending[i].consumed);
            reads[i] = {std::move(pending[i].path), std::move(read)};
        }
    };
    const std::size_t threads = std::min(readers.size(), pending.size() / logs_per_thread + 1);
    detail::run_parallel(threads, [&](std::size_t t) { read_some(readers[t]); });
    return reads;
}

struct CodexSums {
    UsageTotals totals;
    std::chrono::steady_clock::time_point computed;
};

}  // namespace

struct UsageCaches::State {
    // Lock order: claude_mutex, then codex_mutex. claude_mutex is held for a whole scan.
    std::mutex claude_mutex;
    // Under claude_mutex: a reader for each thread, and as many shards of the sums.
    std::vector<detail::ClaudeLogReader> readers = std::vector<detail::ClaudeLogReader>(
        std::clamp(std::thread::hardware_concurrency(), 1u, max_scan_threads));
    detail::ClaudeUsage claude{readers.size()};
    detail::CodexUsage codex_logs;  // under claude_mutex
    std::mutex codex_mutex;
    std::optional<CodexSums> codex;

    UsageTotals codex_sums(const fs::path& profile) {
        {
            std::lock_guard lock(codex_mutex);
            if (codex && std::chrono::steady_clock::now() - codex->computed < codex_reuse_limit) return codex->totals;
        }
        // Read without the lock: it is never held while files are read.
        UsageTotals fresh = codex_logs.scan(codex_sessions_dir(profile), cutoff_now());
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
    State& s = *state_;
    std::lock_guard lock(s.claude_mutex);
    UsageReport report;
    report.by_project.resize(projects.size());
    // Without Claude's folder there is nothing of Claude to count, but Codex's use still is.
    if (auto root = claude_projects_dir(*profile); detail::file_facts(root)) count_claude(root, projects, report);
    UsageTotals codex = s.codex_sums(*profile);
    report.total.input += codex.input;
    report.total.output += codex.output;
    report.total.cache_read += codex.cache_read;
    report.total.messages += codex.messages;
    report.total.found = report.total.found || codex.found;
    return report;
}

void UsageCaches::count_claude(const fs::path& root, const std::vector<std::string>& projects, UsageReport& report) {
    std::vector<fs::path> paths;
    walk_dir_files(root, paths);
    std::sort(paths.begin(), paths.end());  // the first of several copies of a message is the one counted
    const UtcInstant cutoff = cutoff_now();

    State& s = *state_;
    std::vector<std::string> project_keys;
    for (const auto& p : projects) project_keys.push_back(normalize_path_key(p));
    s.claude.count_projects(project_keys);

    std::set<fs::path> seen;
    std::vector<PendingRead> pending;
    for (auto& path : paths) {
        auto facts = detail::file_facts(path);
        if (!facts || facts->modified < cutoff) continue;
        seen.insert(path);
        std::uint64_t consumed = s.claude.consumed(path);
        if (facts->size != consumed) pending.push_back({std::move(path), facts->size, consumed});
    }
    s.claude.keep_only(seen);
    s.claude.take(read_logs(s.readers, std::move(pending)));
    s.claude.drop_before(cutoff);

    report.total = s.claude.total();
    report.total.found = true;
    report.by_project = s.claude.by_project();
    for (auto& p : report.by_project) p.found = true;
}

std::expected<UsageReport, std::string> usage_report_scan(const std::vector<std::string>& projects) {
    static UsageCaches process_caches;
    return process_caches.scan(projects);
}

}  // namespace quorvane::insight
