/*
 * Turns JSON text into a tree for the message decoders and words what they refuse: parse failures
 * become short strings, and scalars found in the wrong place are named with their value.
 */
#include "proto/detail/strict_json.h"

#include <nlohmann/json.hpp>

namespace quorvane::proto::detail {

std::expected<JsonValue, std::string> parse_strict_json(std::string_view text) {
    // Empty or all-whitespace text gets its own message and never reaches the tree parser.
    if (text.find_first_not_of(" \t\n\r") == std::string_view::npos) {
        return std::unexpected("EOF while parsing a value");
    }
    auto tree = util::parse_json_tree(text, max_json_depth);
    if (tree) return std::move(*tree);
    const auto& e = tree.error();
    switch (e.kind) {
        case util::JsonTreeError::Kind::too_deep: return std::unexpected("nesting deeper than " + std::to_string(max_json_depth));
        case util::JsonTreeError::Kind::trailing: return std::unexpected("trailing characters at byte " + std::to_string(e.byte));
        // Leaves the switch so that the parser's own message is returned below.
        case util::JsonTreeError::Kind::syntax: break;
    }
    return std::unexpected(e.message);
}

std::string describe(const JsonValue& v) {
    using Kind = JsonValue::Kind;
    switch (v.kind) {
        case Kind::null: return "null";
        case Kind::boolean: return v.boolean ? "boolean `true`" : "boolean `false`";
        case Kind::integer: return "integer `" + std::to_string(v.integer) + "`";
        case Kind::unsigned_integer: return "integer `" + std::to_string(v.unsigned_integer) + "`";
        case Kind::floating: return "floating point `" + v.string + "`";
        case Kind::string:
            // dump adds the quotes and escapes; the replace handler substitutes invalid UTF-8,
            // where the default one would throw while a refusal is being worded.
            return "string " + nlohmann::json(v.string).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        case Kind::array: return "sequence";
        case Kind::object: return "map";
    }
    return "value";
}

}  // namespace quorvane::proto::detail
