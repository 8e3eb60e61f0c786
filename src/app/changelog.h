#pragma once
#include <string_view>

#include "command/call.h"

namespace quorvane::app {

// The release list at `base` (scheme and host, no path) + "/api/programs/52/releases", as one
// JSON string, unparsed. Waits at most 10 seconds.
command::Result fetch_release_list(std::string_view base);

// Command `fetch_changelog`: the release list from the maker's host set at build time.
command::Result fetch_changelog(const command::Call&);

}  // namespace quorvane::app
