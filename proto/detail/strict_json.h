#pragma once
// A JSON reader that keeps every member as written (duplicates included) and tells integers from
// floats, so the message decoders can refuse what a lenient tree would hide.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::proto::detail {

struct JsonMember;

struct JsonValue {
    enum class Type { null, boolean, negative, unsigned_integer, floating, string, array, object };
    Type type = Type::null;
    bool boolean = false;
    std::int64_t negative = 0;
    std::uint64_t unsigned_integer = 0;
    std::string text;  // the string's value, or a floating number as written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Nesting deeper than this is refused: no message needs it, and it bounds recursion.
inline constexpr std::size_t max_json_depth = 32;

// One JSON value with nothing after it but space, tab, line feed or carriage return.
std::expected<JsonValue, std::string> parse_strict_json(std::string_view text);

// "integer `5`", "string \"x\"", "floating point `2.0`", "boolean `true`", "null", "a sequence", "a map":
// what a refusal says was found.
std::string describe(const JsonValue& value);

}  // namespace quorvane::proto::detail
