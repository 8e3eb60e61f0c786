#pragma once
// servers.toml as text: the writer lays the document out for people who read and edit it (keys
// in field order, sub-tables after their parent's lines); the reader takes keys in document order.
#include <expected>
#include <string>
#include <string_view>

#include "config/records.h"

namespace quorvane::config {

// The whole document, or the writer's text for a value TOML cannot hold (a null, or an integer
// past the signed 64-bit range, inside a snippet's schedule).
std::expected<std::string, std::string> write_store_toml(const Config& config);

// Parses the text as TOML 1.0 and reads the `Config` from its root table. The error is the
// reader's report: "TOML parse error at line L, column C", the line with carets under the fault,
// then the message, each line ended by a line feed.
std::expected<Config, std::string> read_store_toml(std::string_view text);

}  // namespace quorvane::config
