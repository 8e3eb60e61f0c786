#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "util/json.h"

namespace quorvane::app {

// One entry of a folder listing, described from its own metadata: a link is the link, not its target.
// Its name and path are the system's bytes.
struct ListingEntry {
    std::string name;
    std::string path;
    bool is_dir = false;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;  // whole seconds since 1970; 0 for anything earlier
};

// Lists `folder` (never the current folder for an empty path), folders first, then by the names'
// full Unicode lower case compared as UTF-8; equal names keep the order the system gave them.
// The error is the system's text alone; callers add their own lead-in.
std::expected<std::vector<ListingEntry>, std::string> list_folder(const std::string& folder);

// Sorts in place by the listing order above; stable.
void sort_listing(std::vector<ListingEntry>& entries);

Json listing_json(const std::vector<ListingEntry>& entries);

}  // namespace quorvane::app
