// Sessions whose daemon connection ended: attached again through a new one, or ended.
#include <vector>

#include "command/app_context.h"
#include "daemon/client.h"
#include "daemon/detail/session_route.h"
#include "session/output_path.h"
#include "session/session_manager.h"

namespace quorvane::daemon {
namespace {

using namespace std::chrono_literals;

// The same wait as a re-attach the page asks for.
constexpr auto reattach_limit = 10s;
// The ended connection's writer stops after the frame it is writing, whose socket is shut down.
constexpr auto unsent_limit = 5s;

struct PendingAttach {
    CutSession session;
    detail::OneShotReceiver<AttachOutcome> answer;
};

// The session is gone with its daemon: its entry goes before the page hears of it, so input to it
// is refused as to any ended session.
void end_cut_session(command::AppContext& app, session::SessionManager& sessions, const CutSession& s) {
    s.route->end();
    if (!sessions.is_registered(s.id)) return;
    sessions.remove_session(s.id);
    session::session_closed_emit(app, s.id, "closed");
}

}  // namespace

boost::asio::awaitable<void> recover_daemon_sessions(command::AppContext& app, session::SessionManager& sessions, std::vector<CutSession> cut,
                                                     detail::OneShotReceiver<UnsentInput> unsent) {
    // Taken before any session is attached again: the input it holds was typed before anything that
    // waits in the sessions' queues, and goes first.
    auto left = co_await unsent.receive(unsent_limit);
    UnsentInput input = left ? std::move(*left) : UnsentInput{};
    // Connecting only: a daemon that is gone took its sessions with it, and a new one would hold none.
    auto client = co_await daemon_client(app, sessions, std::nullopt);
    if (!client) {
        for (const auto& s : cut) end_cut_session(app, sessions, s);
        co_return;
    }
    // Every request goes out before the first answer is awaited, so they share one wait.
    std::vector<PendingAttach> pending;
    pending.reserve(cut.size());
    for (auto& s : cut) {
        auto answer = client->add_recovery_waiter(s.id);
        client->send_request(s.id, proto::request::Attach{s.position});
        pending.push_back({std::move(s), std::move(answer)});
    }
    const auto deadline = std::chrono::steady_clock::now() + reattach_limit;
    for (auto& p : pending) {
        const std::string& id = p.session.id;
        auto outcome = co_await p.answer.receive(std::max(deadline - std::chrono::steady_clock::now(),
                                                          std::chrono::steady_clock::duration::zero()));
        if (!outcome) client->remove_attach_waiter(id);
        if (!outcome || !*outcome) {
            end_cut_session(app, sessions, p.session);
            continue;
        }
        if (!sessions.is_registered(id)) {
            // Its pane closed while the connection was down, and that close reached no daemon.
            p.session.route->end();
            client->send_request(id, proto::request::Close{});
            continue;
        }
        // Its forwarder and its entry in the registry stay: only the way to the daemon changes.
        if (auto typed = input.find(id); typed != input.end()) client->send_data(id, typed->second);
        client->note_attached(id, p.session.route);
        p.session.route->switch_to(client);
    }
}

}  // namespace quorvane::daemon
