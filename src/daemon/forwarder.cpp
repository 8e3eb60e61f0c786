// Daemon-held sessions in the session registry: their input queue is read by a forwarder that
// turns each item into a frame to the daemon.
#include <boost/asio/co_spawn.hpp>
#include <cstdio>
#include <optional>
#include <string_view>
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

using MaybeRequest = std::optional<proto::DaemonRequest>;

// The request in `item` for the daemon, or none for input, which goes as data.
MaybeRequest request_for(const session::SessionInput& item) {
    return std::visit(Overloaded{
                          [](const session::input::Data&) -> MaybeRequest { return std::nullopt; },
                          [](const session::input::Resize& r) -> MaybeRequest { return proto::request::Resize{r.cols, r.rows}; },
                          [](const session::input::Ack& a) -> MaybeRequest { return proto::request::Ack{a.bytes}; },
                          [](const session::input::Close&) -> MaybeRequest { return proto::request::Close{}; },
                      },
                      item);
}

asio::awaitable<void> daemon_session_forwarder(std::string id, session::InputReceiver queue,
                                               std::shared_ptr<detail::SessionRoute> route) {
    for (;;) {
        auto item = co_await queue.receive();
        // Every sending end gone without a Close: the session stays alive in the daemon.
        if (!item) co_return;
        const auto request = request_for(*item);
        const auto* data = std::get_if<session::input::Data>(&*item);
        std::string_view rest = data ? std::string_view(data->bytes) : std::string_view();
        // A connection may end between the look at its route and the send, which it then refuses:
        // what it did not take waits for the session's next connection.
        for (bool sent = false; !sent;) {
            auto client = co_await route->usable_client(reroute_limit);
            // The session has ended with its connection; what is still queued has no reader.
            if (!client) co_return;
            if (request) {
                sent = client->send_request(id, *request);
            } else {
                rest.remove_prefix(client->send_data(id, rest));
                sent = rest.empty();
            }
        }
        if (request && std::holds_alternative<proto::request::Close>(*request)) co_return;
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

void attach_daemon_session(command::AppContext& app, session::SessionManager& sessions, const std::string& session_id, ClientPtr client) {
    session::register_daemon_session(session_id);
    auto route = std::make_shared<detail::SessionRoute>(client);
    client->note_attached(session_id, route);
    auto [sender, receiver] = session::make_input_queue();
    // Started before the registration, so input to the id always has a reader.
    asio::co_spawn(app.runtime.io(), daemon_session_forwarder(session_id, std::move(receiver), std::move(route)),
                   report_failure);
    // Paced by the daemon, so the flow's count only serves the registry's bookkeeping.
    sessions.register_session(session_id, std::make_shared<session::OutputFlow>(), std::move(sender));
}

}  // namespace quorvane::daemon
