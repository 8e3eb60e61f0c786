/*
 * Turns page commands into calls on the SessionManager, the daemon id set and the session logs,
 * and their outcomes into JSON or an error text. The handlers returning an awaitable don't start
 * until awaited, so the manager and the call, both taken by reference, must live until then.
 */
#include "session/session_commands.h"

#include "session/daemon_sessions.h"
#include "session/data_dir.h"
#include "session/session_input.h"
#include "session/session_log.h"
#include "session/session_manager.h"
#include "util/base64.h"

namespace quorvane::session {
namespace {

// Success carries no value, so the page gets null; an error text passes through unchanged.
command::Result null_or(std::expected<void, std::string> done) {
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
}

}  // namespace

boost::asio::awaitable<command::Result> ssh_send(SessionManager& sessions, const command::CallWith<SshSendArgs>& call) {
    auto bytes = util::base64_decode(call.args.b64);
    // Undecodable input is refused before the session is touched, so no part of it is sent.
    if (!bytes) co_return std::unexpected("bad base64: " + bytes.error());
    co_return null_or(sessions.send_session_input(call.args.session_id, std::move(*bytes)));
}

boost::asio::awaitable<command::Result> ssh_ack(SessionManager& sessions, const command::CallWith<SshAckArgs>& call) {
    // Gives no outcome to report: the page gets null whatever the id.
    sessions.acknowledge_output(call.args.session_id, call.args.bytes);
    co_return Json(nullptr);
}

boost::asio::awaitable<command::Result> ssh_resize(SessionManager& sessions, const command::CallWith<SshResizeArgs>& call) {
    // Both sizes are clamped before the session sees them, so the page's raw numbers never reach
    // resize.
    auto cols = clamp_terminal_dimension(call.args.cols);
    auto rows = clamp_terminal_dimension(call.args.rows);
    co_return null_or(sessions.resize(call.args.session_id, cols, rows));
}

boost::asio::awaitable<command::Result> ssh_disconnect(SessionManager& sessions, const command::CallWith<SessionIdArgs>& call) {
    sessions.disconnect(call.args.session_id);
    co_return Json(nullptr);
}

command::Result session_is_daemon(const command::CallWith<SessionIdArgs>& call) { return Json(is_daemon_session(call.args.session_id)); }

command::Result session_log_toggle(SessionManager& sessions, const command::CallWith<SessionLogToggleArgs>& call) {
    // A log is only ever stopped by its session's end: one started for an id that has none would
    // stay open, and empty, for the rest of the run.
    if (!session_log_is_active(call.args.session_id) && !sessions.is_registered(call.args.session_id)) {
        return std::unexpected(std::string("no such session"));
    }
    auto toggled = toggle_session_log(call.args.session_id, call.args.title, data_dir());
    if (!toggled) return std::unexpected(toggled.error());
    // The outer layer holds success or error, the inner one an optional log path; success without
    // a path becomes null.
    return *toggled ? Json(**toggled) : Json(nullptr);
}

command::Result session_log_active(const command::CallWith<SessionIdArgs>& call) { return Json(session_log_is_active(call.args.session_id)); }

}  // namespace quorvane::session
