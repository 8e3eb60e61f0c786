#include "sftp/sftp_entry.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>

#include "sftp/detail/remote_path.h"
#include "util/page_path.h"
#include "util/utf8.h"

namespace quorvane::sftp {
namespace {

// The root locale: no language's own rules, only the default full mapping with its contexts.
std::string lower_utf8(const std::string& name) {
    std::string out;
    icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

}  // namespace

std::vector<SftpEntry> listing_of(std::string_view folder, std::vector<DirEntry> entries) {
    std::vector<SftpEntry> records;
    std::vector<std::string> keys;
    for (auto& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        SftpEntry r;
        r.path = detail::join_remote(folder, e.name);
        r.is_dir = e.attrs.is_dir();
        r.size = e.attrs.size.value_or(0);
        r.mtime = e.attrs.mtime.value_or(0);
        keys.push_back(lower_utf8(e.name));
        r.name = std::move(e.name);
        records.push_back(std::move(r));
    }
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (records[a].is_dir != records[b].is_dir) return records[a].is_dir;
        return keys[a] < keys[b];  // std::string compares bytes as unsigned char: UTF-8 order
    });
    std::vector<SftpEntry> sorted;
    sorted.reserve(records.size());
    for (auto i : order) sorted.push_back(std::move(records[i]));
    return sorted;
}

Json listing_json(const std::vector<SftpEntry>& entries) {
    Json out = Json::array();
    for (const auto& e : entries) {
        Json item;
        // Names are the server's bytes and JSON text must be UTF-8: the name is only shown, so it
        // may lose bytes; the path is passed back to act on the entry, so it keeps them.
        item["name"] = util::utf8_lossy(e.name);
        item["path"] = util::page_path_text(e.path);
        item["isDir"] = e.is_dir;
        item["size"] = e.size;
        item["mtime"] = e.mtime;
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace quorvane::sftp
