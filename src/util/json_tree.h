#pragma once
// One JSON reader for texts that a lenient tree would misread: every member is kept as written,
// repeated keys included, integers stay apart from floats, every value knows where it ended, and
// nesting is bounded so that no text can exhaust the stack.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::util {

struct JsonMember;

struct JsonNode {
    enum class Kind { null,
                      boolean,
                      integer,
                      unsigned_integer,
                      floating,
                      string,
                      array,
                      object };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;  // a negative whole number; the others are unsigned_integer
    std::uint64_t unsigned_integer = 0;
    double floating = 0;
    std::string string;  // the string's value, or a floating number as written
    std::vector<JsonNode> elements;
    std::vector<JsonMember> members;  // in document order
    // Just after the value's text: 1-based line, and characters (not bytes) of that line before it.
    int line = 0;
    int column = 0;
};

struct JsonMember {
    std::string key;
    JsonNode value;
};

struct JsonTreeError {
    enum class Kind { syntax,
                      trailing,
                      too_deep };
    Kind kind = Kind::syntax;
    std::string message;   // the parser's own text for syntax and trailing errors
    std::size_t byte = 0;  // where reading stopped
    int line = 1;
    int column = 0;
};

// Nesting of outside input deeper than this is refused: no record or message needs more.
inline constexpr std::size_t max_json_nesting = 128;

// One JSON value with nothing after it but white space. An empty text is a syntax error.
std::expected<JsonNode, JsonTreeError> parse_json_tree(std::string_view text, std::size_t max_nesting = max_json_nesting);

}  // namespace quorvane::util
