#include "daemon/autostart.h"
#include "daemon/client.h"
#include "daemon/unavailable_notice.h"
#include "daemon/use_daemon.h"
#include "local/detail/local_session.h"
#include "local/detail/shell_launch.h"
#include "local/local.h"
#include "session/session_manager.h"
#include "util/uuid.h"

namespace quorvane::local {
namespace {

using namespace std::chrono_literals;

constexpr auto daemon_open_limit = 10s;

proto::request::Open open_request(const LocalParams& params) {
    proto::request::Open open;
    open.req = util::new_uuid_v4();
    open.shell = params.shell;
    open.cwd = params.cwd;
    open.cols = params.cols;
    open.rows = params.rows;
    open.startup = params.startup;
    // Sent as the pane gave them: the daemon applies the same trimming as the in-process launch.
    for (const auto& var : params.env) open.env.emplace_back(var.key, var.value);
    open.path_prepend = detail::agent_bin_dir();
    return open;
}

// The id of a session the daemon opened and that is now registered, or none: the daemon is off,
// absent, refused or too slow, and the caller starts the shell itself. A daemon that cannot be
// reached at all is reported once, as shells then end with the application.
boost::asio::awaitable<std::optional<std::string>> open_in_daemon(command::AppContext& app, session::SessionManager& sessions, const LocalParams& params) {
    if (!co_await daemon::use_daemon_setting(app)) co_return std::nullopt;
    auto client = co_await daemon::daemon_client(app, sessions, daemon::daemon_exe_path(daemon::DaemonSearch::with_working_folder));
    if (!client) {
        daemon::tell_daemon_unavailable(app);
        co_return std::nullopt;
    }
    auto id = co_await daemon::open_daemon_session(*client, open_request(params), daemon_open_limit);
    if (!id) co_return std::nullopt;
    daemon::attach_daemon_session(app, sessions, *id, client);
    co_return id;
}

}  // namespace

boost::asio::awaitable<command::Result> local_connect(session::SessionManager& sessions, const command::CallWith<LocalConnectArgs>& call) {
    const auto& params = call.args.params;
    if (auto id = co_await open_in_daemon(call.app, sessions, params)) co_return Json(*id);
    auto launched = detail::local_pty_launch(call.app, sessions, params);
    if (!launched) co_return std::unexpected(launched.error());
    // A shell that has already ended is discarded here by the registry; the id is still the answer.
    sessions.register_session(launched->id, launched->flow, std::move(launched->input));
    co_return Json(launched->id);
}

}  // namespace quorvane::local
