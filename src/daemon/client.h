#pragma once
// The application's connection to the background daemon. It is made on first need: it connects to
// the daemon socket, starts the daemon when the socket is absent, greets it, and then carries
// requests and session input to it through one writer task, and its answers back through one reader
// task, either to the caller that waits for them (the waiter tables below) or, for terminal output
// and session ends, to the session core's output and close paths. When the connection ends (the
// daemon died, or it dropped us as a slow reader) the next need makes a new one, and the sessions
// the ended one served are attached again through it from where each one's output stopped.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daemon/detail/frame_queue.h"
#include "daemon/detail/one_shot.h"
#include "proto/messages.h"

namespace quorvane::session {
class SessionManager;
}
namespace quorvane::command {
struct AppContext;
}

namespace quorvane::daemon {

struct AttachAnswer {
    std::uint64_t from = 0;
    std::uint64_t position = 0;
    bool lost = false;
    bool operator==(const AttachAnswer&) const = default;
};

// A waiter's outcome: the answer, or the text of the daemon's "error" event.
using OpenOutcome = std::expected<std::string, std::string>;  // the new session's id
using AttachOutcome = std::expected<AttachAnswer, std::string>;
using SessionList = std::vector<proto::SessionInfo>;
// Input that an ended connection's writer had not written, by session id, in the order it was typed.
using UnsentInput = std::map<std::string, std::string, std::less<>>;

namespace detail {
struct WaiterTables;
class SessionRoute;
}  // namespace detail

// Shared by every holder; the process-wide cache holds one for the life of the process.
class DaemonClient {
public:
    DaemonClient(detail::FrameSender sender, std::shared_ptr<detail::WaiterTables> tables);

    // Waiters are in place before their request is queued, so no answer can come unawaited.
    detail::OneShotReceiver<OpenOutcome> add_open_waiter(const std::string& req);
    void remove_open_waiter(const std::string& req);
    // Replaces (and so closes) a waiter already standing under the id.
    detail::OneShotReceiver<AttachOutcome> add_attach_waiter(const std::string& session_id);
    void remove_attach_waiter(const std::string& session_id);
    // Answered by the next "sessions" event together with every other list waiter.
    detail::OneShotReceiver<SessionList> add_list_waiter();
    // Like `add_attach_waiter`, for a session whose connection ended under it: when the daemon can no
    // longer replay all of the output since the cut, the reader puts the gap notice into the
    // session's stream right where the replay starts.
    detail::OneShotReceiver<AttachOutcome> add_recovery_waiter(const std::string& session_id);
    // A session attached through this client, with the route its input takes: attached again
    // through a new connection when this one ends.
    void note_attached(const std::string& session_id, std::shared_ptr<detail::SessionRoute> route);
    // The connection is gone: nothing sent through this client arrives any more.
    bool ended() const;

    // Queues one control frame; false, with the request dropped, once the connection has ended.
    bool send_request(const std::string& session_id, const proto::DaemonRequest& request) const;
    // Queues session input, in frames of at most 1 MiB so that a large paste cannot break the
    // connection: how many of the bytes were queued, fewer than all once the connection has ended.
    std::size_t send_data(const std::string& session_id, std::string_view bytes) const;
    // Blocks until everything queued so far is written (or the writer ended), at most `limit`.
    bool wait_written(std::chrono::milliseconds limit) const;

private:
    bool send_frame(proto::Frame frame) const;

    detail::FrameSender sender_;
    std::shared_ptr<detail::WaiterTables> tables_;
};

using ClientPtr = std::shared_ptr<DaemonClient>;


// The shared client, or none. It connects, and when the socket is absent and `exe` exists it starts
// the daemon detached and tries again 20 times 100 ms apart; a daemon that does not greet with
// version 2 within 3 s is given up. Until a connection has been made, the first answer holds for
// the process; once the stored client's connection has ended, each call tries anew.
boost::asio::awaitable<ClientPtr> daemon_client(command::AppContext& app, session::SessionManager& sessions, std::optional<std::filesystem::path> exe);

// The stored client, whose connection may have ended since; never connects or starts anything.
ClientPtr peek_daemon_client();

// Why the first call found no client ("runtime folder … has mode 0755, not 0700", …), given once:
// nullopt before that call has finished, when it found a client, and once the reason was taken.
std::optional<std::string> take_unavailable_reason();

// Test seam: forgets the shared client and any answer, as at the process's start. Tests that share
// a process each begin and end with it, while the runtime the client was made on still runs.
void reset_daemon_client_for_tests();

// One connection attempt, for `daemon_client` and tests: the socket at `socket_path`, the greeting,
// the reader and writer tasks on the runtime.
enum class ConnectOutcome { no_pipe,
                            no_greeting,
                            connected };
struct PipeAttempt {
    ConnectOutcome outcome = ConnectOutcome::no_pipe;
    ClientPtr client;  // with `connected` only
};
boost::asio::awaitable<PipeAttempt> daemon_pipe_client(command::AppContext& app, session::SessionManager& sessions, const std::filesystem::path& socket_path);

// Asks the daemon to open a session for `open` (its `req` fresh) and waits at most `limit`: the new
// session's id, or none when the daemon refused, went away or did not answer in time. A late
// "opened" then finds no waiter and the session it names is closed.
boost::asio::awaitable<std::optional<std::string>> open_daemon_session(DaemonClient& client, proto::request::Open open,
                                                                       std::chrono::steady_clock::duration limit);

// Makes a session the daemon opened or re-attached usable like any other: marks the id daemon-held,
// starts its forwarder and registers it with the session registry.
void attach_daemon_session(command::AppContext& app, session::SessionManager& sessions, const std::string& session_id, ClientPtr client);

// A session whose connection ended, and how much of its output had arrived through it.
struct CutSession {
    std::string id;
    std::uint64_t position = 0;
    std::shared_ptr<detail::SessionRoute> route;
};
// Attaches each session again through the shared client (connecting, never starting a daemon), asking
// for the output from its position on, and sends its waiting input there: first what the ended
// connection's writer hands on in `unsent` once it has stopped, then what was typed since. One the
// daemon no longer holds, or that cannot be reached, ends with "closed".
boost::asio::awaitable<void> recover_daemon_sessions(command::AppContext& app, session::SessionManager& sessions, std::vector<CutSession> cut,
                                                     detail::OneShotReceiver<UnsentInput> unsent);

}  // namespace quorvane::daemon
