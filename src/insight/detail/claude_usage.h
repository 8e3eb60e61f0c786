#pragma once
// The Claude logs a usage scan has read, and the running sums of what they count.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "insight/detail/claude_log.h"
#include "insight/usage_records.h"

namespace quorvane::insight::detail {

// A message that several lines or logs carry (the same "<id>:<request id>") counts once, with the
// counts and working folder of one of its copies, as long as any copy is kept; each message counts
// toward the first project folder that holds its working folder. The sums follow every record that
// comes or goes, so a scan that finds a few new lines costs what those lines cost, not what every
// kept record does. The messages are shared out by key among shards that a first scan's hundreds of
// thousands of records are counted into on a thread each; all copies of a key meet in one shard.
class ClaudeUsage {
public:
    explicit ClaudeUsage(std::size_t shards);

    // How many bytes of the log at `path` were read: 0 for one not seen yet.
    std::uint64_t consumed(const std::filesystem::path& path) const;

    // Takes in what reads of logs found, in their order: (log path, read).
    void take(std::vector<std::pair<std::filesystem::path, ClaudeLogRead>> reads);
    // Forgets the logs that are not in `logs`.
    void keep_only(const std::set<std::filesystem::path>& logs);
    // Forgets the records from before `cutoff`.
    void drop_before(UtcInstant cutoff);
    // Counts per project toward these folder keys from now on.
    void count_projects(const std::vector<std::string>& project_keys);

    UsageTotals total() const;
    std::vector<UsageTotals> by_project() const;

private:
    struct Log {
        std::vector<UsageRecord> records;  // in line order
        std::uint64_t consumed = 0;
        UtcInstant oldest = UtcInstant::max();
    };
    struct KeyHash {
        using is_avalanching = void;  // the key is a hash already: the table need not mix it again
        std::size_t operator()(const MessageKey& k) const { return k.low; }
    };
    struct Shard {
        // How many kept records carry each key. The counts are those of the record that is not a
        // `duplicate`, so the table's slots, all touched by a first scan, stay small.
        boost::unordered_flat_map<MessageKey, std::uint32_t, KeyHash> copies;
        UsageTotals total;
        std::vector<UsageTotals> projects;
    };

    Shard& shard_of(const MessageKey& key);
    Shard& shard_of(const UsageRecord& r);
    void add(Shard& shard, UsageRecord& r);
    void remove(const UsageRecord& r);
    void remove_all(const Log& log);
    void count(Shard& shard, const UsageRecord& r);
    // Counts one copy of each of `uncounted_`.
    void count_copies_of_uncounted();
    // Gives the records of `read` their folders' places among `folders_`.
    void place_folders(ClaudeLogRead& read);
    int project_of(const std::string& folder) const;
    int project_of(const UsageRecord& r) const { return folder_projects_[r.folder]; }

    std::map<std::filesystem::path, Log> logs_;
    std::vector<std::string> project_keys_;
    std::vector<Shard> shards_;
    // Every working folder that a taken record named, each once, with the project it counts toward.
    std::vector<std::string> folders_;
    std::vector<int> folder_projects_;
    boost::unordered_flat_map<std::string, std::uint32_t> folder_places_;
    // Keys whose counted record went while other copies stay, each of them a duplicate.
    boost::unordered_flat_set<MessageKey, KeyHash> uncounted_;
};

}  // namespace quorvane::insight::detail
