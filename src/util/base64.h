#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace quorvane::util {

// Standard alphabet with padding.
std::string base64_encode(std::string_view bytes);

// The same, appended to `out`: for callers that build a larger text around it.
void base64_append(std::string_view bytes, std::string& out);

// Strict: the length must be a multiple of four, padding is required, and the unused bits of the
// last symbol must be zero, so every byte string has exactly one accepted text.
// The error names the fault, e.g. "invalid symbol '!' at offset 2".
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace quorvane::util
