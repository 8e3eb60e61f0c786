#pragma once
// One entry of a remote folder listing, and the listing's order: folders first, then by the
// names' full Unicode lower case compared as UTF-8; equal names keep the order they came in.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sftp/attributes.h"
#include "util/json.h"

namespace quorvane::sftp {

struct SftpEntry {
    std::string name;
    std::string path;
    bool is_dir = false;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
};

// The records of a folder read of `folder`, "." and ".." left out, in listing order.
std::vector<SftpEntry> listing_of(std::string_view folder, std::vector<DirEntry> entries);

// {name, path, isDir, size, mtime} per entry, in order.
Json listing_json(const std::vector<SftpEntry>& entries);

}  // namespace quorvane::sftp
