/*
 * Merges imported host keys into the local file, with local lines winning. Local lines are
 * gathered first along with their keys, then imported lines are added where no local key matches,
 * and the result replaces the file in one write. The store lock is held throughout, so no other
 * writer that takes it can come between the read and the write.
 */
#include "keys/known_hosts_merge.h"

#include <sys/stat.h>

#include <cerrno>
#include <unordered_set>
#include <vector>

#include "config/store.h"
#include "keys/known_hosts.h"
#include "util/os_error.h"
#include "util/read_text_file.h"
#include "util/utf8.h"

namespace quorvane::keys {
namespace {

// Lines end at "\n", a "\r" just before it going too; a final "\n" starts no further line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Without a blank, find gives npos and the whole line is the key.
std::string_view key_of(std::string_view line) { return line.substr(0, line.find(' ')); }

}  // namespace

std::expected<void, std::string> known_hosts_merge(std::string_view imported) {
    config::StoreLock lock;
    const auto path = known_hosts_path();
    std::string existing;
    struct stat st {};
    // Only ENOENT counts as no file; after another stat failure the read is still tried, so its
    // error stops the merge.
    if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
        auto text = util::read_text_file(path);
        if (!text) return std::unexpected("read " + util::utf8_lossy(path.native()) + ": " + text.error());
        existing = std::move(*text);
    }

    // These views point into existing and imported, so neither text may change until merged is
    // built.
    std::vector<std::string_view> kept;
    std::unordered_set<std::string_view> keys;
    for (auto line : split_lines(existing)) {
        if (util::trim_white_space(line).empty()) continue;
        kept.push_back(line);
        keys.insert(key_of(line));
    }
    for (auto line : split_lines(imported)) {
        // Trimmed before the key is taken, since a leading blank would make the key empty.
        line = util::trim_white_space(line);
        if (!line.empty() && !keys.contains(key_of(line))) kept.push_back(line);
    }

    std::string merged;
    for (auto line : kept) {
        merged += line;
        merged += '\n';
    }
    if (kept.empty()) merged = "\n";
    return config::atomic_write(path, merged);
}

}  // namespace quorvane::keys
