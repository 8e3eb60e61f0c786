#pragma once
// The text form of a coordination reply, as an agent reads it.
#include <string>
#include <string_view>

#include "util/json.h"

namespace quorvane::coord {

// The display text of `reply` to a request of `op`; lines end with LF, the last without one.
std::string render_coord_reply(std::string_view op, const Json& reply);

// The table of a list reply's `panes` and of a servers reply's `servers`.
std::string render_pane_lines(const Json& panes);
std::string render_server_lines(const Json& servers);

// The text elements of the array member `key`, joined with ", "; others are skipped.
std::string join_text_array(const Json& value, std::string_view key);

}  // namespace quorvane::coord
