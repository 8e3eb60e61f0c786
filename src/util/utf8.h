#pragma once
#include <string>
#include <string_view>

namespace quorvane::util {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes leniently: each maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes leading and trailing characters of the Unicode White_Space property.
// The input is taken as UTF-8; bytes that are not well-formed are never trimmed.
std::string_view trim_white_space(std::string_view text);
// The same at the end only.
std::string_view trim_white_space_end(std::string_view text);

// Number of code points in well-formed UTF-8.
std::size_t utf8_length(std::string_view text);

}  // namespace quorvane::util
