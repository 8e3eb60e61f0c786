#pragma once
// The ops that act on other panes, each a step of the request handler: given the request, the
// asking pane and the application, each answers with its reply object and never fails. Those that
// ask the user's approval hold their prompt in the request's `asker`.
#include <boost/asio/awaitable.hpp>
#include <string>

#include "command/app_context.h"
#include "coord/asker.h"
#include "coord/coord_state.h"
#include "util/json.h"

namespace quorvane::session {
class SessionManager;
}
namespace quorvane::coord::detail {

boost::asio::awaitable<Json> list_op(CoordState& state, const std::string& from);
boost::asio::awaitable<Json> read_op(CoordState& state, const Json& request, const std::string& from);
boost::asio::awaitable<Json> wait_op(CoordState& state, const Json& request, const std::string& from);
boost::asio::awaitable<Json> prompt_op(command::AppContext& app, session::SessionManager& sessions, CoordState& state, const Json& request, const std::string& from,
                                       Asker& asker);
boost::asio::awaitable<Json> broadcast_op(command::AppContext& app, session::SessionManager& sessions, CoordState& state, const Json& request, const std::string& from,
                                          Asker& asker);
boost::asio::awaitable<Json> spawn_op(command::AppContext& app, CoordState& state, const Json& request, const std::string& from,
                                      Asker& asker);
boost::asio::awaitable<Json> close_op(command::AppContext& app, CoordState& state, const Json& request, const std::string& from,
                                      Asker& asker);

}  // namespace quorvane::coord::detail
