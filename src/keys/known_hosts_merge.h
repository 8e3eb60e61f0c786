#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace quorvane::keys {

// Adds the imported known_hosts lines whose key (the text before the first space) no local line
// has, so a locally trusted key is never replaced; blank lines go, and the file is rewritten whole
// under the store lock (which the caller must not hold). A known_hosts that exists but cannot be
// read or is not UTF-8 fails the merge and stays as it is: writing the imported lines alone would
// lose the keys already trusted.
std::expected<void, std::string> known_hosts_merge(std::string_view imported);

}  // namespace quorvane::keys
