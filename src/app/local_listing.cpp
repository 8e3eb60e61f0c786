#include "app/local_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "util/os_error.h"
#include "util/page_path.h"
#include "util/utf8.h"

namespace quorvane::app {
namespace {

struct DirClose {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirClose>;

std::string join(const std::string& folder, const std::string& name) {
    if (folder.ends_with('/')) return folder + name;
    return folder + "/" + name;
}

std::string lower_utf8(const std::string& name) {
    std::string out;
    icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

std::expected<std::vector<ListingEntry>, std::string> list_folder(const std::string& folder) {
    // An empty path must not become "the current folder".
    if (folder.empty()) return std::unexpected(util::os_error_text(ENOENT));
    DirPtr dir(::opendir(folder.c_str()));
    if (!dir) return std::unexpected(util::last_os_error_text());
    const int dir_fd = ::dirfd(dir.get());

    std::vector<ListingEntry> entries;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir.get());
        if (!entry) break;  // end, or a failed step: either way the entries read so far stand
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Vanished between readdir and fstatat: skip it, the listing goes on.
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ListingEntry e;
        e.path = join(folder, name);
        e.name = std::move(name);
        e.is_dir = S_ISDIR(st.st_mode);
        e.size = static_cast<std::uint64_t>(st.st_size);
        e.mtime = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
        entries.push_back(std::move(e));
    }
    sort_listing(entries);
    return entries;
}

void sort_listing(std::vector<ListingEntry>& entries) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(lower_utf8(entries[i].name), i);
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].is_dir != entries[b].is_dir) return entries[a].is_dir;
        return keys[a].first < keys[b].first;  // std::string compares bytes as unsigned char
    });
    std::vector<ListingEntry> sorted;
    sorted.reserve(entries.size());
    for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

Json listing_json(const std::vector<ListingEntry>& entries) {
    Json out = Json::array();
    for (const auto& e : entries) {
        Json item;
        // The name is only shown, so it may lose bytes; the path is passed back to act on the entry.
        item["name"] = util::utf8_lossy(e.name);
        item["path"] = util::page_path_text(e.path);
        item["isDir"] = e.is_dir;
        item["size"] = e.size;
        item["mtime"] = e.mtime;
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace quorvane::app
