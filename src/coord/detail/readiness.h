#pragma once
// Whether a pane may take a prompt, waiting for that, and typing a prompt into it: what waiting,
// prompting, broadcast and spawn share.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "command/app_context.h"
#include "coord/coord_state.h"

namespace quorvane::session {
class SessionManager;
}
namespace quorvane::coord::detail {

inline constexpr std::chrono::milliseconds state_poll_interval{300};
inline constexpr std::chrono::milliseconds enter_delay{120};
inline constexpr std::chrono::seconds ready_limit{180};

enum class PaneReadiness { gone,
                           not_ready,
                           ready };
enum class PollOutcome { ready,
                         timed_out,
                         closed };

// Not ready while its agent asks a question, or while a pane opened by spawn has not yet shown
// its agent idle; gone without a record.
PaneReadiness check_pane_state(CoordState& state, const std::string& session_id);

// The agent state last registered, or nothing without a record.
std::optional<std::string> pane_agent_state(CoordState& state, const std::string& session_id);

// Checks every 300 ms until the pane is ready or `limit` passes. A pane not registered yet is
// waited for; one seen registered and then gone is `closed`.
boost::asio::awaitable<PollOutcome> poll_pane_ready(std::chrono::milliseconds limit, CoordState& state,
                                                    const std::string& session_id);

// Types `text`, then 120 ms later one CR, as the user would, then emits "coord-prompted". Fails
// with the session's text when either cannot be queued.
boost::asio::awaitable<std::expected<void, std::string>> emit_coord_prompted(command::AppContext& app,
                                                                             session::SessionManager& sessions,
                                                                             const std::string& session_id,
                                                                             const std::string& text);

boost::asio::awaitable<void> sleep_for(std::chrono::milliseconds duration);

}  // namespace quorvane::coord::detail
