#pragma once
#include <string_view>

#include "app/call.h"

namespace quorvane::app {

// The release list at `base` (scheme and host, no path) + "/api/programs/52/releases", as one
// JSON string, unparsed. Waits at most 10 seconds.
Result fetch_release_list(std::string_view base);

// Command `fetch_changelog`: the release list from the maker's host set at build time.
Result fetch_changelog(const Call&);

}  // namespace quorvane::app
