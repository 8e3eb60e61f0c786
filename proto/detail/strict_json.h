#pragma once
// Messages are read with the program's strict JSON reader, which keeps every member as written
// (duplicates included) and tells integers from floats, so the decoders can refuse what a lenient
// tree would hide.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "util/json_tree.h"

namespace quorvane::proto::detail {

using JsonValue = util::JsonNode;
using JsonMember = util::JsonMember;

// Nesting deeper than this is refused: no message needs it.
inline constexpr std::size_t max_json_depth = 32;

// One JSON value with nothing after it but space, tab, line feed or carriage return.
std::expected<JsonValue, std::string> parse_strict_json(std::string_view text);

// "integer `5`", "string \"x\"", "floating point `2.0`", "boolean `true`", "null", "a sequence", "a map":
// what a refusal says was found.
std::string describe(const JsonValue& value);

}  // namespace quorvane::proto::detail
