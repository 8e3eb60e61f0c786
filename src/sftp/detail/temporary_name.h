#pragma once
// Where a transfer or an edit keeps a file's bytes until they are complete: a hidden name beside the target
// with a random part, so it never meets a file of the user's. Callers create it exclusively and
// draw a new name when one is taken after all.
#include <string>
#include <string_view>

namespace quorvane::sftp::detail {

// For "/d/report.txt": "/d/.report.txt.<16 random hex digits>.qvpart".
std::string temporary_beside(std::string_view target);
// The same with `random_part` in place of the random digits; the name is cut to 200 bytes, never
// inside a UTF-8 sequence, so that the whole stays within a file name's limit.
std::string temporary_beside(std::string_view target, std::string_view random_part);

// Whether a file name (no folder) has the shape temporary_beside gives: ".<name>.<16 hex>.qvpart".
bool is_temporary_name(std::string_view name);

// How many names one file draws before a clash counts as its failure.
inline constexpr int temporary_name_draws = 4;

}  // namespace quorvane::sftp::detail
