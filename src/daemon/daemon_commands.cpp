#include "daemon/daemon_commands.h"

#include "daemon/autostart.h"
#include "daemon/client.h"
#include "daemon/use_daemon.h"

namespace quorvane::daemon {
namespace {

using namespace std::chrono_literals;

constexpr auto list_limit = 5s;
constexpr auto attach_limit = 10s;

boost::asio::awaitable<ClientPtr> shared_client(command::AppContext& app, session::SessionManager& sessions) {
    co_return co_await daemon_client(app, sessions, daemon_exe_path(DaemonSearch::with_working_folder));
}

Json session_object(const proto::SessionInfo& info) {
    Json o = Json::object();
    o["id"] = info.id;
    o["ageSecs"] = info.age_secs;
    o["attached"] = info.attached;
    o["cwd"] = info.cwd ? Json(*info.cwd) : Json(nullptr);
    return o;
}

}  // namespace

boost::asio::awaitable<command::Result> daemon_sessions(session::SessionManager& sessions, const command::Call& call) {
    Json list = Json::array();
    if (!co_await use_daemon_setting(call.app)) co_return list;
    auto client = co_await shared_client(call.app, sessions);
    if (!client) co_return list;
    auto answer = client->add_list_waiter();
    client->send_request("", proto::request::List{});
    // A waiter left behind is taken out by the next "sessions" event.
    auto listed = co_await answer.receive(list_limit);
    if (!listed) co_return list;
    for (const auto& info : *listed) list.push_back(session_object(info));
    co_return list;
}

boost::asio::awaitable<command::Result> daemon_close(session::SessionManager& sessions, const command::CallWith<DaemonCloseArgs>& call) {
    // The setting is not read: ending a session the daemon still holds is always allowed.
    if (auto client = co_await shared_client(call.app, sessions)) {
        client->send_request(call.args.session_id, proto::request::Close{});
    }
    co_return Json(nullptr);
}

boost::asio::awaitable<command::Result> local_reattach(session::SessionManager& sessions, const command::CallWith<LocalReattachArgs>& call) {
    const std::string& id = call.args.session_id;
    if (!co_await use_daemon_setting(call.app)) co_return std::unexpected(std::string("daemon disabled"));
    auto client = co_await shared_client(call.app, sessions);
    if (!client) co_return std::unexpected(std::string("daemon unavailable"));
    auto answer = client->add_attach_waiter(id);
    client->send_request(id, proto::request::Attach{call.args.since});
    auto outcome = co_await answer.receive(attach_limit);
    if (!outcome) {
        // Whichever waiter stands under the id now goes too, so a racing call ends as well.
        client->remove_attach_waiter(id);
        co_return std::unexpected(std::string("daemon did not answer"));
    }
    if (!*outcome) co_return std::unexpected(outcome->error());
    // Registered only after the daemon's yes, so no failure leaves anything to undo.
    attach_daemon_session(call.app, sessions, id, client);
    Json result = Json::object();
    result["from"] = (*outcome)->from;
    result["position"] = (*outcome)->position;
    result["lost"] = (*outcome)->lost;
    co_return result;
}

}  // namespace quorvane::daemon
