#pragma once
// Records read from JSON text (an import bundle), where a key may stand twice and errors carry
// the line and column of the value at fault.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"
#include "util/json_tree.h"

namespace quorvane::config {

// One value of a JSON text: objects keep their members in document order, repeated keys
// included. `line` and `column` (1-based, in characters) stand just after the value's text.
using JsonTextNode = util::JsonNode;

// Parses a whole JSON text; nesting deeper than 128 levels is refused.
std::expected<JsonTextNode, std::string> parse_json_text(std::string_view text);

// The lists of a bundle. An error reads "<message> at line L column C".
std::expected<std::vector<Server>, std::string> read_server_list_json(const JsonTextNode& node);
std::expected<std::vector<Snippet>, std::string> read_snippet_list_json(const JsonTextNode& node);
std::expected<std::vector<Folder>, std::string> read_folder_list_json(const JsonTextNode& node);
std::expected<std::vector<std::string>, std::string> read_string_list_json(const JsonTextNode& node);

}  // namespace quorvane::config
