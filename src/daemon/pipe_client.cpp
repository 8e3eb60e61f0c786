// One connection to the daemon socket: the writer task, the reader task with its dispatch, and the
// greeting.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <cstdio>
#include <cstring>
#include <deque>
#include <variant>

#include "command/app_context.h"
#include "command/runtime.h"
#include "daemon/client.h"
#include "daemon/detail/waiter_tables.h"
#include "proto/frame_io.h"
#include "session/output_path.h"
#include "session/session_manager.h"
#include "util/event_sink.h"
#include "util/json.h"

namespace quorvane::daemon {
namespace asio = boost::asio;
namespace {

using namespace std::chrono_literals;

constexpr auto hello_limit = 3s;

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

// The tasks here end by themselves; an exception escaping one is a fault worth a line on stderr.
void report_failure(std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane: daemon connection task failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "quorvane: daemon connection task failed\n");
    }
}

struct ReaderState {
    command::AppContext& app;
    session::SessionManager& sessions;
    std::shared_ptr<detail::HelloWaiter> hello;
    std::shared_ptr<detail::WaiterTables> tables;
    detail::FrameSender sender;  // for the "close" of a session nobody waits for
    std::set<std::string, std::less<>> reported_closed;
    // How much of each session's output has come through this connection, counted from where the
    // daemon started sending it: where a new connection asks it to go on from.
    std::map<std::string, std::uint64_t, std::less<>> positions;
    // What the writer hands on when it stops, for the recovery of the sessions cut off.
    std::optional<detail::OneShotReceiver<UnsentInput>> unsent;
};

// A line the pane shows in its stream: "replayGap" (output is missing here) or "inputCut" (the
// shell did not take everything typed or pasted). A gap names where the stream goes on (`from`),
// so the pane counts its position from there.
void emit_notice(ReaderState& st, const std::string& session_id, std::string_view notice,
                 std::optional<std::uint64_t> from = std::nullopt) {
    Json payload = Json::object();
    payload["sessionId"] = session_id;
    payload["notice"] = notice;
    if (from) payload["from"] = *from;
    st.app.events.emit("main", "ssh-notice", payload);
}

void close_unclaimed(ReaderState& st, const std::string& session_id) {
    st.sender.send(proto::Frame{proto::FrameKind::control, session_id,
                                proto::serialize_daemon_request(proto::request::Close{})});
}

void handle_event(ReaderState& st, const std::string& session_id, proto::Event event) {
    std::visit(
        Overloaded{
            [&](proto::event::Hello& e) {
                std::optional<detail::OneShotSender<std::uint32_t>> sender;
                {
                    std::lock_guard lock(st.hello->mutex);
                    sender.swap(st.hello->sender);
                }
                if (sender) (void)std::move(*sender).send(e.version);
            },
            [&](proto::event::Opened& e) {
                std::optional<detail::OneShotSender<OpenOutcome>> waiter;
                {
                    std::lock_guard lock(st.tables->open_mutex);
                    if (auto it = st.tables->open.find(e.req); it != st.tables->open.end()) {
                        waiter.emplace(std::move(it->second));
                        st.tables->open.erase(it);
                    }
                }
                const std::string id = e.id;
                // Counted from here on, before the opener hears of it: its output may follow at once.
                st.positions[id] = 0;
                if (!waiter || !std::move(*waiter).send(OpenOutcome(std::move(e.id)))) {
                    st.positions.erase(id);
                    close_unclaimed(st, id);
                }
            },
            [&](proto::event::Closed& e) {
                st.reported_closed.insert(session_id);
                st.positions.erase(session_id);
                // The session has ended here (its shell exited, or it lives on in another window): its
                // entry goes before the page hears of the end, so input to it is refused as to any
                // ended session instead of being taken for a shell that is gone, and without the
                // "close" to the daemon that the pane's disconnect would send. One not registered yet
                // is remembered as removed, so its attach, still on its way, does not enter it.
                st.sessions.remove_session(session_id);
                session::session_closed_emit(st.app, session_id, e.reason);
            },
            [&](proto::event::InputCut&) { emit_notice(st, session_id, "inputCut"); },
            [&](proto::event::Sessions& e) {
                std::lock_guard lock(st.tables->list_mutex);
                for (auto& waiter : st.tables->list) (void)std::move(waiter).send(e.sessions);
                st.tables->list.clear();
            },
            [&](proto::event::Attached& e) {
                st.positions[session_id] = e.from;
                bool recovering = false;
                {
                    std::lock_guard lock(st.tables->attached_mutex);
                    recovering = st.tables->recovering.erase(session_id) > 0;
                }
                // Ahead of the replay, which the reader pushes next: the marker sits where output is missing.
                if (recovering && e.lost) emit_notice(st, session_id, "replayGap", e.from);
                std::lock_guard lock(st.tables->attach_mutex);
                if (auto it = st.tables->attach.find(session_id); it != st.tables->attach.end()) {
                    auto waiter = std::move(it->second);
                    st.tables->attach.erase(it);
                    (void)std::move(waiter).send(AttachOutcome(AttachAnswer{e.from, e.position, e.lost}));
                }
            },
            [&](proto::event::Error& e) {
                {
                    // An error while the greeting is pending ends it at once.
                    std::optional<detail::OneShotSender<std::uint32_t>> sender;
                    {
                        std::lock_guard lock(st.hello->mutex);
                        sender.swap(st.hello->sender);
                    }
                    if (sender) (void)std::move(*sender).send(0);
                }
                std::lock_guard attach_lock(st.tables->attach_mutex);
                if (auto it = st.tables->attach.find(session_id); it != st.tables->attach.end()) {
                    auto waiter = std::move(it->second);
                    st.tables->attach.erase(it);
                    (void)std::move(waiter).send(AttachOutcome(std::unexpected(e.message)));
                    return;
                }
                if (!e.req) return;
                std::optional<detail::OneShotSender<OpenOutcome>> waiter;
                {
                    std::lock_guard open_lock(st.tables->open_mutex);
                    if (auto it = st.tables->open.find(*e.req); it != st.tables->open.end()) {
                        waiter.emplace(std::move(it->second));
                        st.tables->open.erase(it);
                    }
                }
                if (waiter) (void)std::move(*waiter).send(OpenOutcome(std::unexpected(e.message)));
            },
        },
        event);
}

void handle_frame(ReaderState& st, proto::Frame frame) {
    switch (frame.kind) {
        case proto::FrameKind::output:
            st.positions[frame.session_id] += frame.payload.size();
            session::session_output_push(st.app, frame.session_id, frame.payload);
            return;
        case proto::FrameKind::control: {
            auto event = proto::read_daemon_event(frame.payload);
            if (event) handle_event(st, frame.session_id, std::move(*event));
            return;
        }
        default: return;  // input and unknown kinds are not for us
    }
}

// The connection is gone: nobody will answer a pending waiter, and no session it served will send
// output or its end through it. The daemon may still hold those sessions (it drops a client that
// stops reading), so each one the registry still holds is attached again through a new connection.
void connection_ended(ReaderState& st) {
    // Before any waiter is woken: a caller that tries again must find this client ended.
    st.tables->ended = true;
    {
        std::lock_guard lock(st.hello->mutex);
        st.hello->sender.reset();
    }
    std::map<std::string, detail::OneShotSender<AttachOutcome>, std::less<>> attach;
    std::map<std::string, detail::OneShotSender<OpenOutcome>, std::less<>> open;
    std::vector<detail::OneShotSender<SessionList>> list;
    {
        std::lock_guard attach_lock(st.tables->attach_mutex);
        attach.swap(st.tables->attach);
        std::lock_guard open_lock(st.tables->open_mutex);
        open.swap(st.tables->open);
    }
    {
        std::lock_guard lock(st.tables->list_mutex);
        list.swap(st.tables->list);
    }
    std::map<std::string, std::weak_ptr<detail::SessionRoute>, std::less<>> attached;
    {
        std::lock_guard lock(st.tables->attached_mutex);
        attached = st.tables->attached;
    }
    std::vector<CutSession> cut;
    for (const auto& [id, held] : attached) {
        auto route = held.lock();
        if (!route || st.reported_closed.contains(id) || !st.sessions.is_registered(id)) continue;
        auto at = st.positions.find(id);
        cut.push_back({id, at == st.positions.end() ? 0 : at->second, route});
    }
    if (cut.empty() || !st.unsent) return;
    auto recovery = recover_daemon_sessions(st.app, st.sessions, std::move(cut), std::move(*st.unsent));
    st.unsent.reset();
    asio::co_spawn(st.app.runtime.io(), std::move(recovery), report_failure);
}

asio::awaitable<void> pipe_reader(std::shared_ptr<ReaderState> st, proto::Socket socket) {
    proto::FrameReader reader;
    for (;;) {
        auto frame = co_await reader.read(socket);
        if (!frame) break;
        handle_frame(*st, std::move(*frame));
    }
    // The writer stops too, at once, even in the middle of a frame the daemon no longer reads.
    boost::system::error_code ignored;
    socket.shutdown(proto::Socket::shutdown_both, ignored);
    connection_ended(*st);
    st->sender.close();
}

// Input frames among those not written, joined by session.
UnsentInput input_of(const std::deque<proto::Frame>& frames) {
    UnsentInput input;
    for (const auto& frame : frames) {
        if (frame.kind == proto::FrameKind::input) input[frame.session_id] += frame.payload;
    }
    return input;
}

asio::awaitable<void> pipe_writer(proto::Socket socket, detail::FrameReceiver queue,
                                  std::shared_ptr<detail::WaiterTables> tables,
                                  detail::OneShotSender<UnsentInput> unsent) {
    std::optional<proto::Frame> failed;
    for (;;) {
        auto frame = co_await queue.receive();
        if (!frame) break;
        // An id that cannot be framed fails only its own frame; the stream stays whole.
        if (frame->session_id.size() > proto::max_session_id_bytes) continue;
        auto written = co_await proto::write_frame(socket, *frame);
        if (!written) {
            // The daemon closed its end (it drops a client that stopped reading): none of this frame
            // reached it, and the reader must not wait for more output either.
            failed = std::move(frame);
            boost::system::error_code ignored;
            socket.shutdown(proto::Socket::shutdown_both, ignored);
            break;
        }
    }
    // Ended before the queue refuses anything: a sender that is refused looks for a new connection.
    tables->ended = true;
    auto rest = queue.close();
    if (failed) rest.push_front(std::move(*failed));
    // Typed input is never lost with the connection: the sessions' recovery sends it on.
    (void)std::move(unsent).send(input_of(rest));
}

// Keystrokes go to whoever listens there: only a daemon of our own user may have them, whatever
// another user managed to put in the socket's folder (the /tmp fallback is shared).
bool peer_is_us(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// A connected, non-blocking stream socket to a peer of our own user, or -1.
int connect_socket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    if (name.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || !peer_is_us(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

asio::awaitable<PipeAttempt> daemon_pipe_client(command::AppContext& app, session::SessionManager& sessions, const std::filesystem::path& socket_path) {
    const int read_fd = connect_socket(socket_path);
    if (read_fd < 0) co_return PipeAttempt{};
    const int write_fd = ::fcntl(read_fd, F_DUPFD_CLOEXEC, 0);
    if (write_fd < 0) {
        ::close(read_fd);
        co_return PipeAttempt{};
    }
    auto& io = app.runtime.io();
    boost::system::error_code ec;
    proto::Socket reader(io);
    proto::Socket writer(io);
    reader.assign(asio::local::stream_protocol(), read_fd, ec);
    if (ec) {
        ::close(read_fd);
        ::close(write_fd);
        co_return PipeAttempt{};
    }
    writer.assign(asio::local::stream_protocol(), write_fd, ec);
    if (ec) {
        ::close(write_fd);
        co_return PipeAttempt{};
    }

    // Spawned on the io_context itself, not counted as command tasks: they live as long as the
    // connection, which outlives every command and must not hold up a host's exit.
    auto [sender, receiver] = detail::make_frame_queue();
    auto tables = std::make_shared<detail::WaiterTables>();
    auto [unsent_sender, unsent_receiver] = detail::make_one_shot<UnsentInput>();
    asio::co_spawn(io, pipe_writer(std::move(writer), std::move(receiver), tables, std::move(unsent_sender)),
                   report_failure);

    auto hello = std::make_shared<detail::HelloWaiter>();
    auto [hello_sender, hello_answer] = detail::make_one_shot<std::uint32_t>();
    hello->sender.emplace(std::move(hello_sender));
    auto state = std::make_shared<ReaderState>(ReaderState{app, sessions, hello, tables, sender, {}, {}, {}});
    state->unsent.emplace(std::move(unsent_receiver));
    asio::co_spawn(io, pipe_reader(std::move(state), std::move(reader)), report_failure);

    auto client = std::make_shared<DaemonClient>(sender, tables);
    client->send_request("", proto::request::Hello{proto::protocol_version});
    auto version = co_await hello_answer.receive(hello_limit);
    if (version && *version == proto::protocol_version) co_return PipeAttempt{ConnectOutcome::connected, client};
    // The tasks live on until the daemon closes its end.
    co_return PipeAttempt{ConnectOutcome::no_greeting, nullptr};
}

}  // namespace quorvane::daemon
