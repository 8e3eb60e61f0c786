/*
 * Keeps every log's records beside running sums over them, split by key into shards, so that a
 * change adjusts the sums instead of recounting. New reads go through `take`, which withdraws
 * restarted logs, renumbers folders, counts the shards and only then stores the records. One
 * record of a key stands behind the sums and the others are marked as duplicates. When the counted
 * one is withdrawn, its key waits in `uncounted_` until the same public call ends by counting a
 * surviving copy.
 */
#include "insight/detail/claude_usage.h"

#include <algorithm>
#include <iterator>

#include "insight/detail/run_parallel.h"

namespace quorvane::insight::detail {
namespace {

constexpr std::size_t records_per_thread = 10'000;

void add_counts(UsageTotals& t, const UsageCounts& c) {
    t.input += c.input;
    t.output += c.output;
    t.cache_write += c.cache_creation;
    t.cache_read += c.cache_read;
    t.cost_usd += c.cost_usd;
    t.messages += 1;
}

void add_totals(UsageTotals& t, const UsageTotals& more) {
    t.input += more.input;
    t.output += more.output;
    t.cache_write += more.cache_write;
    t.cache_read += more.cache_read;
    t.cost_usd += more.cost_usd;
    t.messages += more.messages;
}

// The token and message fields are unsigned, so a record may be subtracted only from sums it was
// added to, or they would wrap round.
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

// At least one shard must exist: keyless records go to the first, and keys are placed by a
// remainder of the shard count.
ClaudeUsage::ClaudeUsage(std::size_t shards) : shards_(std::max<std::size_t>(1, shards)) {}

std::uint64_t ClaudeUsage::consumed(const std::filesystem::path& path) const {
    auto it = logs_.find(path);
    return it == logs_.end() ? 0 : it->second.consumed;
}

void ClaudeUsage::take(std::vector<std::pair<std::filesystem::path, ClaudeLogRead>> reads) {
    for (auto& [path, read] : reads) {
        // Restarted logs are withdrawn before anything is added, or a message read again would
        // meet its own old record and be marked a duplicate of it.
        if (!read.restart) continue;
        Log& log = logs_[path];
        remove_all(log);
        log = Log{};
    }
    // This may grow the shared folder lists, so it runs before the threads start; while counting,
    // they only read them.
    for (auto& [path, read] : reads) place_folders(read);
    // Each shard walks all reads and takes its own records, so no lock is needed: a single thread
    // touches a shard's table and sums and the `duplicate` flags of its records.
    auto count_into = [&](Shard& shard) {
        std::size_t mine = 0;
        for (const auto& [path, read] : reads) {
            for (const auto& r : read.records) mine += &shard_of(r) == &shard;
        }
        shard.copies.reserve(shard.copies.size() + mine);  // one growth of the table, not many
        for (auto& [path, read] : reads) {
            for (auto& r : read.records) {
                if (&shard_of(r) == &shard) add(shard, r);
            }
        }
    };
    std::size_t records = 0;
    for (const auto& [path, read] : reads) records += read.records.size();
    // A few new lines are counted on this thread: starting threads would cost more.
    const std::size_t threads = records >= records_per_thread ? shards_.size() : 1;
    run_parallel(threads, [&](std::size_t t) {
        // With 8 shards, 9,999 records leave one thread stepping through shards 0 to 7, while
        // 10,000 give eight parts of one shard each.
        for (std::size_t s = t; s < shards_.size(); s += threads) count_into(shards_[s]);
    });
    for (auto& [path, read] : reads) {
        Log& log = logs_[path];
        for (const auto& r : read.records) log.oldest = std::min(log.oldest, r.timestamp);
        if (log.records.empty()) {
            log.records = std::move(read.records);
        } else {
            log.records.insert(log.records.end(), std::make_move_iterator(read.records.begin()),
                               std::make_move_iterator(read.records.end()));
        }
        log.consumed = read.consumed;
    }
    count_copies_of_uncounted();
}

void ClaudeUsage::keep_only(const std::set<std::filesystem::path>& logs) {
    std::erase_if(logs_, [&](const auto& item) {
        if (logs.contains(item.first)) return false;
        remove_all(item.second);
        return true;
    });
    count_copies_of_uncounted();
}

void ClaudeUsage::drop_before(UtcInstant cutoff) {
    for (auto& [path, log] : logs_) {
        if (log.oldest >= cutoff) continue;
        // A record exactly at the cutoff stays. `consumed` is left alone, so the log still reports
        // the dropped lines as read.
        std::erase_if(log.records, [&](const UsageRecord& r) {
            if (r.timestamp >= cutoff) return false;
            remove(r);
            return true;
        });
        log.oldest = oldest_of(log.records);
    }
    count_copies_of_uncounted();
}

void ClaudeUsage::count_projects(const std::vector<std::string>& project_keys) {
    if (project_keys == project_keys_ && shards_.front().projects.size() == project_keys.size()) return;
    project_keys_ = project_keys;
    // The projects of known folders come first, since the recount below looks them up. Emptied
    // shards and cleared `duplicate` flags then let the first record met of each key count afresh.
    for (std::size_t i = 0; i < folders_.size(); ++i) folder_projects_[i] = project_of(folders_[i]);
    for (Shard& shard : shards_) shard = Shard{.projects = std::vector<UsageTotals>(project_keys.size())};
    uncounted_.clear();
    for (auto& [path, log] : logs_) {
        for (auto& r : log.records) {
            r.duplicate = false;
            add(shard_of(r), r);
        }
    }
}

UsageTotals ClaudeUsage::total() const {
    UsageTotals sum;
    for (const Shard& shard : shards_) add_totals(sum, shard.total);
    return sum;
}

std::vector<UsageTotals> ClaudeUsage::by_project() const {
    std::vector<UsageTotals> sums(project_keys_.size());
    for (const Shard& shard : shards_) {
        for (std::size_t i = 0; i < sums.size(); ++i) add_totals(sums[i], shard.projects[i]);
    }
    return sums;
}

ClaudeUsage::Shard& ClaudeUsage::shard_of(const MessageKey& key) {
    // The high half picks the shard; the table places keys by the low half.
    return shards_[key.high % shards_.size()];
}

ClaudeUsage::Shard& ClaudeUsage::shard_of(const UsageRecord& r) { return r.key ? shard_of(*r.key) : shards_.front(); }

// If `folders_` holds only /a and a read lists /b, /a, then `places` is 1, 0: a record with folder
// 0 gets 1, and one with folder 1 gets 0.
void ClaudeUsage::place_folders(ClaudeLogRead& read) {
    std::vector<std::uint32_t> places;
    places.reserve(read.folders.size());
    for (auto& folder : read.folders) {
        auto [it, added] = folder_places_.try_emplace(folder, static_cast<std::uint32_t>(folders_.size()));
        if (added) {
            folder_projects_.push_back(project_of(folder));
            folders_.push_back(std::move(folder));
        }
        places.push_back(it->second);
    }
    for (auto& r : read.records) r.folder = places[r.folder];
    read.folders.clear();
}

// The first matching key wins, so the order of `project_keys_` decides when several hold the
// folder; -1 means no project.
int ClaudeUsage::project_of(const std::string& folder) const {
    if (folder.empty()) return -1;
    for (std::size_t i = 0; i < project_keys_.size(); ++i) {
        if (path_key_within(folder, project_keys_[i])) return static_cast<int>(i);
    }
    return -1;
}

void ClaudeUsage::add(Shard& shard, UsageRecord& r) {
    if (r.key) {
        auto [it, first_copy] = shard.copies.try_emplace(*r.key, 0);
        ++it->second;
        if (!first_copy) {
            r.duplicate = true;
            return;
        }
    }
    count(shard, r);
}

void ClaudeUsage::count(Shard& shard, const UsageRecord& r) {
    add_counts(shard.total, r.counts);
    if (int project = project_of(r); project >= 0) add_counts(shard.projects[project], r.counts);
}

// Say a key has three copies and the counted one goes: the number falls to 2, the key is parked
// and the counts are subtracted. If both duplicates follow in the same pass, the number reaches 0
// and the key leaves `uncounted_`, with nothing more to subtract.
void ClaudeUsage::remove(const UsageRecord& r) {
    Shard& shard = shard_of(r);
    if (r.key) {
        auto it = shard.copies.find(*r.key);
        if (it == shard.copies.end()) return;
        if (--it->second == 0) {
            shard.copies.erase(it);
            uncounted_.erase(*r.key);
        } else if (!r.duplicate) {
            uncounted_.insert(*r.key);
        }
        if (r.duplicate) return;
    }
    subtract_counts(shard.total, r.counts);
    if (int project = project_of(r); project >= 0) subtract_counts(shard.projects[project], r.counts);
}

void ClaudeUsage::count_copies_of_uncounted() {
    // Rare: a message's counted copy went and others stay, as when one of two logs holding it goes.
    // Every record of such a key taken in since is a duplicate, so one of them is counted now.
    if (uncounted_.empty()) return;
    for (auto& [path, log] : logs_) {
        for (auto& r : log.records) {
            // `erase` answers 1 for the first duplicate met and 0 for later ones, so one copy per
            // key is counted. Only keyed records become duplicates, so `key` is set here.
            if (!r.duplicate || !uncounted_.erase(*r.key)) continue;
            r.duplicate = false;
            count(shard_of(r), r);
        }
    }
}

// The records stay in the log, so the caller must discard them, or a later removal would subtract
// them twice.
void ClaudeUsage::remove_all(const Log& log) {
    for (const auto& r : log.records) remove(r);
}

}  // namespace quorvane::insight::detail
