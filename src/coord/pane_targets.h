#pragma once
// Which panes one asking pane may address, and a request's target resolved among them.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "coord/coord_state.h"
#include "util/json.h"

namespace quorvane::coord {

// True when `a` sorts before `b` with the ASCII letters compared in lower case, byte by byte.
bool ascii_ci_order(std::string_view a, std::string_view b);

// Copies of the panes `asker` may address: itself, every allowed pane, and the panes it opened
// through spawn; sorted by name without regard to ASCII case.
std::vector<CoordPane> list_coord_panes(CoordState& state, const std::string& asker);

// `target` as one addressable pane: its exact session id, else the one pane of that name (ASCII
// case aside). Fails with the text the request's reply carries.
std::expected<CoordPane, std::string> resolve_coord_target(CoordState& state, const std::string& asker,
                                                           const std::string& target);

// The seven members agents see of a pane.
Json pane_entry(const CoordPane& pane);

}  // namespace quorvane::coord
