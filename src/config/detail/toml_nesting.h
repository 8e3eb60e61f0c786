#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvane::config::detail {

// The byte offset where a TOML text first nests more than `limit` tables and arrays deep, or
// nullopt. Every table a header or a dotted key opens counts, as does every inline array and
// table: the TOML parser and everything that walks its tree recurse once per level, so a
// hand-edited file must be refused before it reaches them. Text that is not TOML is scanned only
// as far as it looks like TOML; the parser refuses it at that point at the latest.
std::optional<std::size_t> toml_nesting_past(std::string_view text, std::size_t limit);

}  // namespace quorvane::config::detail
