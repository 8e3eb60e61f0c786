#pragma once
// A path's bytes as JSON text for the page, and back. JSON text must be UTF-8 while a Linux path
// is any bytes but NUL, so NUL, which no path holds, starts an escape: every byte that is not part
// of a well-formed UTF-8 sequence, and a NUL byte itself, is written as NUL and two lower-case hex
// digits. A path that is valid UTF-8 is its own text. No escape holds a "/", so the page may cut
// such a text at "/" and join it to names it got the same way without touching the bytes.
#include <expected>
#include <string>
#include <string_view>

namespace quorvane::util {

std::string page_path_text(std::string_view bytes);

// The bytes behind a page path text. A NUL that does not start the escape of a byte 80 to ff is a
// NUL in the path, which every system call would take as its end: "a path may not hold a NUL character".
std::expected<std::string, std::string> path_from_page(std::string_view text);

}  // namespace quorvane::util
