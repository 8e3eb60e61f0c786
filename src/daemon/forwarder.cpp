// Daemon-held sessions in the session registry: their input queue is read by a forwarder that
// turns each item into a frame to the daemon.
#include <boost/asio/co_spawn.hpp>
#include <cstdio>
#include <variant>

#include "command/app_context.h"
#include "command/runtime.h"
#include "daemon/client.h"
#include "daemon/detail/session_route.h"
#include "session/daemon_sessions.h"
#include "session/session_manager.h"

namespace quorvane::daemon {
namespace asio = boost::asio;
namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

using namespace std::chrono_literals;

// Longer than a re-attach may take: by then the session is attached again or has ended.
constexpr auto reroute_limit = 15s;

asio::awaitable<void> daemon_session_forwarder(std::string id, session::InputReceiver queue,
                                               std::shared_ptr<detail::SessionRoute> route) {
    for (;;) {
        auto item = co_await queue.receive();
        // Every sending end gone without a Close: the session stays alive in the daemon.
        if (!item) co_return;
        auto client = co_await route->usable_client(reroute_limit);
        // The session has ended with its connection; what is still queued has no reader.
        if (!client) co_return;
        bool closed = false;
        std::visit(Overloaded{
                       [&](session::input::Data& d) { client->send_data(id, d.bytes); },
                       [&](session::input::Resize& r) { client->send_request(id, proto::request::Resize{r.cols, r.rows}); },
                       [&](session::input::Ack& a) { client->send_request(id, proto::request::Ack{a.bytes}); },
                       [&](session::input::Close&) {
                           client->send_request(id, proto::request::Close{});
                           closed = true;
                       },
                   },
                   *item);
        if (closed) co_return;
    }
}

void report_failure(std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane: daemon session forwarder failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "quorvane: daemon session forwarder failed\n");
    }
}

}  // namespace

void attach_daemon_session(command::AppContext& app, const std::string& session_id, ClientPtr client) {
    session::register_daemon_session(session_id);
    auto route = std::make_shared<detail::SessionRoute>(client);
    client->note_attached(session_id, route);
    auto [sender, receiver] = session::make_input_queue();
    // Started before the registration, so input to the id always has a reader.
    asio::co_spawn(app.runtime.io(), daemon_session_forwarder(session_id, std::move(receiver), std::move(route)),
                   report_failure);
    // Paced by the daemon, so the flow's count only serves the registry's bookkeeping.
    app.sessions->register_session(session_id, std::make_shared<session::OutputFlow>(), std::move(sender));
}

}  // namespace quorvane::daemon
