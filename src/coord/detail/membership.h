#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>

#include "command/app_context.h"
#include "coord/asker.h"
#include "coord/coord_state.h"

namespace quorvane::coord::detail {

// Whether the pane `from` takes part: opened through spawn, allowed in its record, or let in by the
// user at a join prompt, which this may open and wait for. Each pane has at most one join prompt
// open; those of different panes are shown one after the other.
// Whether the pane `from` takes part as things stand, with coordination on: opened through spawn,
// or allowed in its record (as a granted join makes it). Opens no prompt.
bool takes_part(CoordState& state, const std::string& from);

boost::asio::awaitable<bool> is_member(command::AppContext& app, CoordState& state, Asker& asker,
                                       const std::string& from);

}  // namespace quorvane::coord::detail
