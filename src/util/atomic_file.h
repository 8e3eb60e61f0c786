#pragma once
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::util {

// Writes `contents` to a temporary file beside `target`, flushes it to disk and renames it over
// `target`, so a crash leaves either the old file or the new one, never a part. The error is the
// system's text of the step that failed.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view contents,
                                                       mode_t mode);

}  // namespace quorvane::util
