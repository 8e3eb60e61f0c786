#pragma once
#include <filesystem>
#include <string_view>

namespace quorvane::keys {

// The file a saved key path names: trimmed; "~/" is the home folder; an absolute path as it is;
// a relative one against the current folder, the program's folder, then the data folder, the
// first that exists (else the trimmed text). Never fails.
std::filesystem::path resolve_key_path(std::string_view key_path);

}  // namespace quorvane::keys
