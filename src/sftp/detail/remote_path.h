#pragma once
// Pure rules for remote paths and names.
#include <string>
#include <string_view>

namespace quorvane::sftp::detail {

// The path of `name` in `folder`: "/" between them unless the folder already ends in one; an
// empty folder gives "/name". Nothing else is changed.
std::string join_remote(std::string_view folder, std::string_view name);

// Whether `text`, read with the desktop's path rules (both slashes separate, "C:" is a drive),
// is exactly one plain name: not empty, no drive, UNC or device prefix, no leading separator,
// not "." or "..", and nothing after a separator but "." or more separators.
bool is_plain_name(std::string_view text);

}  // namespace quorvane::sftp::detail
