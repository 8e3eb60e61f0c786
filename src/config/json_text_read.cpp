/*
 * Parses JSON text into a node tree and reads typed lists from such nodes. The parser adds the
 * position to the nesting error itself and passes other parse errors on with their message as it
 * stands. The list readers differ only in the element type they give the shared reader.
 */
#include "config/detail/json_text_value.h"
#include "config/json_read.h"
#include "config/json_text.h"

namespace quorvane::config {

std::expected<JsonTextNode, std::string> parse_json_text(std::string_view text) {
    auto tree = util::parse_json_tree(text);
    if (tree) return std::move(*tree);
    const auto& e = tree.error();
    if (e.kind == util::JsonTreeError::Kind::too_deep) {
        // This error kind gets its text here, built from the line and column where the parser
        // stopped.
        return std::unexpected("recursion limit exceeded at line " + std::to_string(e.line) + " column " +
                               std::to_string(e.column));
    }
    return std::unexpected(e.message);
}

std::expected<std::vector<Server>, std::string> read_server_list_json(const JsonTextNode& node) {
    return detail::read_json_text_as<std::vector<Server>>(node);
}
std::expected<std::vector<Snippet>, std::string> read_snippet_list_json(const JsonTextNode& node) {
    return detail::read_json_text_as<std::vector<Snippet>>(node);
}
std::expected<std::vector<Folder>, std::string> read_folder_list_json(const JsonTextNode& node) {
    return detail::read_json_text_as<std::vector<Folder>>(node);
}
std::expected<std::vector<std::string>, std::string> read_string_list_json(const JsonTextNode& node) {
    return detail::read_json_text_as<std::vector<std::string>>(node);
}

}  // namespace quorvane::config
