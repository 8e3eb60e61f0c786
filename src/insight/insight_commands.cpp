/*
 * Turns page commands into calls on the insight readers and hands back JSON or an error text.
 * Local commands wrap their reader in a job and send it through on_blocking_pool or
 * on_waiting_pool, which also turn an exception into an error result. The server commands put
 * their reader in an SftpWork and leave the connection to with_server_sftp; worktree_probe chooses
 * between the two ways by its server id. The commands are coroutines that take the call by
 * reference, so the caller must keep it alive until the awaited result is in.
 */
#include "insight/insight_commands.h"

#include <exception>

#include "command/runtime.h"
#include "insight/plan_usage.h"
#include "insight/remote_sessions.h"
#include "insight/server_access.h"
#include "insight/session_list.h"
#include "insight/session_log.h"
#include "insight/usage_remote.h"
#include "insight/usage_report.h"
#include "insight/worktree.h"

namespace quorvane::insight {
namespace {

// A job that throws answers with the exception's text. The job is taken by name, as run_blocking
// needs it.
template <class F>
boost::asio::awaitable<command::Result> on_blocking_pool(const command::Call& call, F& job) {
    // The await has to sit inside the try: an exception from the job surfaces when the await
    // resumes, not when the awaitable is made. Only exceptions derived from std::exception become
    // an error result; others pass on to the caller.
    try {
        // The job is a local of the calling command, whose frame stays suspended here, so the
        // reference holds until the pool is done.
        co_return co_await command::run_blocking(call.app.runtime, job);
    } catch (const std::exception& e) {
        co_return std::unexpected(std::string(e.what()));
    }
}

// The same on the waiting pool, for a job that waits on the network.
template <class F>
boost::asio::awaitable<command::Result> on_waiting_pool(const command::Call& call, F& job) {
    try {
        co_return co_await command::run_waiting(call.app.runtime, job);
    } catch (const std::exception& e) {
        co_return std::unexpected(std::string(e.what()));
    }
}

}  // namespace

boost::asio::awaitable<command::Result> usage_report(const command::CallWith<UsageReportArgs>& call) {
    // The job owns a copy of the projects, so code running on a pool thread doesn't reach back
    // into the call.
    auto job = [projects = call.args.projects]() -> command::Result {
        auto report = usage_report_scan(projects);
        if (!report) return std::unexpected(report.error());
        return usage_report_json(*report);
    };
    co_return co_await on_blocking_pool(call, job);
}

boost::asio::awaitable<command::Result> plan_usage(const command::Call& call) {
    // Missing credentials are no error here: plan_usage_fetch then answers a PlanUsage whose
    // available is false, and the page gets that as normal JSON.
    auto job = []() -> command::Result {
        auto usage = plan_usage_fetch();
        if (!usage) return std::unexpected(usage.error());
        return plan_usage_json(*usage);
    };
    co_return co_await on_waiting_pool(call, job);
}

boost::asio::awaitable<command::Result> agent_plans(const command::Call& call) {
    // There is no error branch because codex_rate_limits returns a plain list; only an exception
    // can make this command fail.
    auto job = []() -> command::Result { return agent_plans_json(codex_rate_limits()); };
    co_return co_await on_blocking_pool(call, job);
}

boost::asio::awaitable<command::Result> claude_sessions_local(const command::Call& call) {
    auto job = []() -> command::Result {
        auto sessions = agent_sessions_scan();
        if (!sessions) return std::unexpected(sessions.error());
        return write_agent_session(*sessions);
    };
    co_return co_await on_blocking_pool(call, job);
}

boost::asio::awaitable<command::Result> session_log_local(const command::CallWith<SessionLogLocalArgs>& call) {
    auto job = [path = call.args.path]() -> command::Result {
        auto log = session_log_read(path);
        if (!log) return std::unexpected(log.error());
        return write_session_message(*log);
    };
    co_return co_await on_blocking_pool(call, job);
}

boost::asio::awaitable<command::Result> worktree_probe(const command::CallWith<WorktreeProbeArgs>& call) {
    auto server_id = call.args.server_id;
    // An absent id and an empty one both mean this machine.
    if (server_id && !server_id->empty()) {
        // The remote probe is awaited directly, as it is a coroutine itself. It doesn't pass
        // through the pool helpers, so an exception from it isn't turned into an error result
        // here.
        auto info = co_await probe_worktree_remote(*server_id, call.args.path);
        if (!info) co_return std::unexpected(info.error());
        co_return worktree_info_json(*info);
    }
    auto job = [path = call.args.path]() -> command::Result {
        auto info = probe_worktree_local(path);
        if (!info) return std::unexpected(info.error());
        return worktree_info_json(*info);
    };
    co_return co_await on_blocking_pool(call, job);
}

boost::asio::awaitable<command::Result> usage_remote(const command::CallWith<UsageRemoteArgs>& call) {
    // The work may run twice, first on a live connection and again on a new one, so it must leave
    // its captures unchanged. The captures live in the closure and not in the coroutine's frame;
    // with_server_sftp keeps its own copy of the closure while it awaits it. Absent projects
    // become an empty list.
    SftpWork work = [projects = call.args.projects.value_or(
                         std::vector<std::string>{})](const sftp::SftpClient& client) -> boost::asio::awaitable<command::Result> {
        co_return usage_report_json(co_await usage_report_remote(client, projects));
    };
    co_return co_await with_server_sftp(call.args.server_id, work);
}

boost::asio::awaitable<command::Result> claude_sessions_remote(const command::CallWith<InsightServerArgs>& call) {
    SftpWork work = [](const sftp::SftpClient& client) -> boost::asio::awaitable<command::Result> {
        co_return write_agent_session(co_await agent_sessions_scan_remote(client));
    };
    co_return co_await with_server_sftp(call.args.server_id, work);
}

boost::asio::awaitable<command::Result> session_log_remote(const command::CallWith<SessionLogRemoteArgs>& call) {
    // The path is passed on as a copy, so a second run sees the same text. An error result, a
    // refused path included, also counts as a failed live attempt, and the error the page then
    // sees comes from the run on the new connection.
    SftpWork work = [path = call.args.path](
                        const sftp::SftpClient& client) -> boost::asio::awaitable<command::Result> {
        auto log = co_await session_log_read_remote(client, path);
        if (!log) co_return std::unexpected(log.error());
        co_return write_session_message(*log);
    };
    co_return co_await with_server_sftp(call.args.server_id, work);
}

}  // namespace quorvane::insight
