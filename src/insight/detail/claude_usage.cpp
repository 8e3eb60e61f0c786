#include "insight/detail/claude_usage.h"

#include <algorithm>
#include <iterator>

namespace quorvane::insight::detail {
namespace {

void add_counts(UsageTotals& t, const UsageCounts& c) {
    t.input += c.input;
    t.output += c.output;
    t.cache_write += c.cache_creation;
    t.cache_read += c.cache_read;
    t.cost_usd += c.cost_usd;
    t.messages += 1;
}

void subtract_counts(UsageTotals& t, const UsageCounts& c) {
    t.input -= c.input;
    t.output -= c.output;
    t.cache_write -= c.cache_creation;
    t.cache_read -= c.cache_read;
    t.messages -= 1;
    // Sums of prices taken away again leave rounding dust; none is left once nothing is counted.
    t.cost_usd = t.messages == 0 ? 0.0 : t.cost_usd - c.cost_usd;
}

UtcInstant oldest_of(const std::vector<UsageRecord>& records) {
    UtcInstant oldest = UtcInstant::max();
    for (const auto& r : records) oldest = std::min(oldest, r.timestamp);
    return oldest;
}

}  // namespace

std::uint64_t ClaudeUsage::consumed(const std::filesystem::path& path) const {
    auto it = logs_.find(path);
    return it == logs_.end() ? 0 : it->second.consumed;
}

void ClaudeUsage::take(const std::filesystem::path& path, ClaudeLogRead read) {
    Log& log = logs_[path];
    if (read.restart) {
        remove_all(log);
        log = Log{};
    }
    for (const auto& r : read.records) {
        add(r);
        log.oldest = std::min(log.oldest, r.timestamp);
    }
    if (log.records.empty()) {
        log.records = std::move(read.records);
    } else {
        log.records.insert(log.records.end(), std::make_move_iterator(read.records.begin()),
                           std::make_move_iterator(read.records.end()));
    }
    log.consumed = read.consumed;
}

void ClaudeUsage::keep_only(const std::set<std::filesystem::path>& logs) {
    std::erase_if(logs_, [&](const auto& item) {
        if (logs.contains(item.first)) return false;
        remove_all(item.second);
        return true;
    });
}

void ClaudeUsage::drop_before(UtcInstant cutoff) {
    for (auto& [path, log] : logs_) {
        if (log.oldest >= cutoff) continue;
        std::erase_if(log.records, [&](const UsageRecord& r) {
            if (r.timestamp >= cutoff) return false;
            remove(r);
            return true;
        });
        log.oldest = oldest_of(log.records);
    }
}

void ClaudeUsage::count_projects(const std::vector<std::string>& project_keys) {
    if (project_keys == project_keys_ && projects_.size() == project_keys.size()) return;
    project_keys_ = project_keys;
    keyed_.clear();
    total_ = UsageTotals{};
    projects_.assign(project_keys.size(), UsageTotals{});
    for (const auto& [path, log] : logs_) {
        for (const auto& r : log.records) add(r);
    }
}

int ClaudeUsage::project_of(const std::string& cwd_key) const {
    if (cwd_key.empty()) return -1;
    for (std::size_t i = 0; i < project_keys_.size(); ++i) {
        if (path_key_within(cwd_key, project_keys_[i])) return static_cast<int>(i);
    }
    return -1;
}

void ClaudeUsage::add(const UsageRecord& r) {
    if (r.key) {
        auto [it, first_copy] = keyed_.try_emplace(*r.key);
        Counted& counted = it->second;
        ++counted.copies;
        if (!first_copy) return;
        counted.counts = r.counts;
        counted.project = project_of(r.cwd_key);
        add_counts(total_, r.counts);
        if (counted.project >= 0) add_counts(projects_[counted.project], r.counts);
        return;
    }
    add_counts(total_, r.counts);
    if (int project = project_of(r.cwd_key); project >= 0) add_counts(projects_[project], r.counts);
}

void ClaudeUsage::remove(const UsageRecord& r) {
    if (r.key) {
        auto it = keyed_.find(*r.key);
        if (it == keyed_.end() || --it->second.copies > 0) return;
        const Counted& counted = it->second;
        subtract_counts(total_, counted.counts);
        if (counted.project >= 0) subtract_counts(projects_[counted.project], counted.counts);
        keyed_.erase(it);
        return;
    }
    subtract_counts(total_, r.counts);
    if (int project = project_of(r.cwd_key); project >= 0) subtract_counts(projects_[project], r.counts);
}

void ClaudeUsage::remove_all(const Log& log) {
    for (const auto& r : log.records) remove(r);
}

}  // namespace quorvane::insight::detail
