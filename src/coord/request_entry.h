#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "command/app_context.h"
#include "coord/asker.h"
#include "coord/coord_state.h"
#include "session/session_manager.h"
#include "util/json.h"

namespace quorvane::coord {

// The one entry of every coordination request, from the agent socket or the page: runs the handler
// and reports prompts, spawns, closes, notices, broadcasts and every failure as "coord-activity".
// Never fails: whatever the request, the answer is a reply object. The prompts it opens for the
// user are held in `asker`, to be dropped when the agent that sent it goes away.
boost::asio::awaitable<Json> coord_process_request(command::AppContext& app, session::SessionManager& sessions, CoordState& state, Json request, Asker& asker);

// A request whose agent nobody watches: it waits for its answer however long that takes.
boost::asio::awaitable<Json> coord_process_request(command::AppContext& app, session::SessionManager& sessions, CoordState& state, Json request);

// The gate (ping, the off switch, whoami, membership with its join prompt) and the op.
boost::asio::awaitable<Json> coord_handle_request(command::AppContext& app, session::SessionManager& sessions, CoordState& state, Json request, Asker& asker);

// `text` on one line (CR and LF become blanks), at most 400 characters and then an ellipsis.
std::string one_line_preview(std::string_view text);

// The preview of a text to be typed, for an approval prompt: each line break shows as "⏎", since
// it reaches the pane as an Enter keystroke.
std::string typed_text_preview(std::string_view text);

}  // namespace quorvane::coord
