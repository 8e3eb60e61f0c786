#pragma once
// Private-key files on this machine: limiting them to the current user, and storing the key
// files that an import bundle carries in the keys folder of the data folder.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::keys {

// Limits the file or folder at `path` to the current user: 0700 for a folder, 0600 for a file.
// A symbolic link is refused, never followed. Error: "could not restrict <path>: <os error>".
std::expected<void, std::string> restrict_key_file(const std::filesystem::path& path);

// Whether a key file name from a bundle names a plain file inside the keys folder: not empty,
// "." or "..", and without '/', '\', ':' or any control character.
bool is_safe_key_file_name(std::string_view name);

// Stores `bytes` in `folder` under `name`, or, when another key already holds that name, under the
// first "name.N" (N from 2) that is free or already holds these bytes, so no private key is ever
// overwritten. A new file is created 0600, never through a link, and flushed to disk; a failed
// one is removed. Returns the name used. Errors: "write key <path>: <error>", or the
// restriction's text.
std::expected<std::string, std::string> store_key_file(const std::filesystem::path& folder, std::string_view name,
                                                       std::string_view bytes);

}  // namespace quorvane::keys
