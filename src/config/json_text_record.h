#pragma once
// Records of other components read from JSON text by the stored records' rules: members in any
// order, other members skipped, a repeated or missing member refused, the positional array form,
// and the same error texts with line and column. A component lists its record's fields as
// records.h does, names the list once inside namespace quorvane::config::detail with
// QUORVANE_RECORD_TABLE_NAMED(Type, "Name", LIST), and reads with read_json_text_record.
#include <expected>
#include <string>

#include "config/detail/fields.h"
#include "config/detail/json_text_value.h"
#include "config/json_text.h"

namespace quorvane::config {

template <class T>
std::expected<T, std::string> read_json_text_record(const JsonTextNode& node) {
    return detail::read_json_text_as<T>(node);
}

}  // namespace quorvane::config
