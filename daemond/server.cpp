/*
 * Accepts clients running as the same user, turns their frames into work on sessions, and ends the
 * event loop on a signal or a shutdown request. Control frames pass from `handle_frame`, which
 * enforces the greeting, to `handle_request`, which acts on the session named by the frame.
 * Launching and killing shells is handed to the pool, and the coroutine resumes on the loop
 * afterwards, so the session and connection tables need no lock. A session that ends leaves
 * `sessions_` at once but stays in `unreaped_` until its child process is collected.
 */
#include "daemond/server.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>

#include "daemond/log.h"
#include "daemond/session_cwd.h"
#include "procs/procs.h"
#include "util/os_error.h"
#include "util/uuid.h"

namespace quorvane::daemond {
namespace asio = boost::asio;

namespace {
// Awaits using this token hand back the error code as a value instead of throwing, so each loop
// can decide for itself whether to stop or go on.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// How long a killed shell's terminal may stay open before the daemon stops reading it.
constexpr auto kill_grace = std::chrono::seconds(2);
// A failing accept is retried after a pause and logged at most this often, so running out of
// descriptors cannot fill the log.
constexpr auto accept_retry_pause = std::chrono::milliseconds(100);
constexpr auto accept_log_interval = std::chrono::seconds(1);

// Merges several lambdas into one visitor. `std::visit` then fails to compile if a request type
// has no matching handler.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

// The kernel supplies these credentials, not the client. If they cannot be read, the answer is no
// and the client is refused.
bool peer_is_us(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

}  // namespace

// Both signal sets register here, before `run`. Asio queues a signal that arrives while no wait is
// pending, so a child that exits between two waits is still noticed.
Server::Server(asio::io_context& io, asio::local::stream_protocol::acceptor acceptor, std::filesystem::path socket_path)
    : io_(io),
      acceptor_(std::move(acceptor)),
      socket_path_(std::move(socket_path)),
      stop_signals_(io, SIGTERM, SIGINT),
      child_signals_(io, SIGCHLD) {}

// Pool jobs can outlast the event loop, so they are waited for before the members are destroyed.
Server::~Server() { pool_.join(); }

void Server::run() {
    // This waits just once. Later stop signals stay caught by the set but do nothing, so they
    // cannot cut short a shutdown in progress.
    stop_signals_.async_wait([this](const boost::system::error_code& ec, int) {
        if (!ec) start_shutdown();
    });
    asio::co_spawn(io_, accept_loop(), asio::detached);
    asio::co_spawn(io_, reap_children(), asio::detached);
    log_line("listening on " + socket_path_.string());
    io_.run();
}

asio::awaitable<void> Server::accept_loop() {
    std::optional<std::chrono::steady_clock::time_point> last_failure_logged;
    for (;;) {
        auto [ec, socket] = co_await acceptor_.async_accept(use_tuple);
        // `shut_down` closes the acceptor, which cancels the pending accept and ends this loop
        // here.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) co_return;
        if (ec) {
            // Out of descriptors and the like: wait a moment instead of spinning.
            const auto now = std::chrono::steady_clock::now();
            // The first failure is logged at once. With a 100 ms pause between tries, a lasting
            // failure then gives about one line for every ten attempts.
            if (!last_failure_logged || now - *last_failure_logged >= accept_log_interval) {
                log_line("accept failed: " + ec.message());
                last_failure_logged = now;
            }
            asio::steady_timer pause(io_, accept_retry_pause);
            (void)co_await pause.async_wait(use_tuple);
            continue;
        }
        ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
        if (!peer_is_us(socket.native_handle())) {
            log_line("refused a client of another user");
            continue;  // the socket closes as it goes out of scope
        }
        auto c = std::make_shared<Connection>(std::move(socket), *this);
        // Listed before it starts, so that `connection_closed` finds an entry to remove however
        // early the connection fails.
        connections_.push_back(c);
        c->start();
    }
}

asio::awaitable<void> Server::reap_children() {
    for (;;) {
        auto [ec, signal] = co_await child_signals_.async_wait(use_tuple);
        if (ec) co_return;
        // Several exits can arrive as one SIGCHLD, so every session is asked instead of looking
        // for a single pid.
        for (const auto& s : sessions_) s->reap();
        std::erase_if(unreaped_, [](const auto& s) { return s->reap(); });
    }
}

asio::awaitable<void> Server::handle_frame(const std::shared_ptr<Connection>& c, const proto::Frame& frame) {
    if (frame.kind == proto::FrameKind::input) {
        // Input before the greeting is dropped without an answer, and so is input for a session
        // this client is not attached to.
        if (!c->greeted()) co_return;
        // Only the attached client types into a session.
        if (auto s = find_session(frame.session_id); s && s->attached_to(c.get())) s->write_input(frame.payload);
        co_return;
    }
    if (frame.kind != proto::FrameKind::control) co_return;
    auto request = proto::read_daemon_request(frame.payload);
    if (!c->greeted()) {
        // A request that failed to parse also gives null here, so before the greeting it gets the
        // same refusal as a valid request of the wrong type.
        const auto* hello = request ? std::get_if<proto::request::Hello>(&*request) : nullptr;
        if (!hello) {
            c->send_event(frame.session_id, proto::event::Error{"expected hello first", std::nullopt});
            c->close_after_flush();
        } else if (hello->version != proto::protocol_version) {
            c->send_event("", proto::event::Error{"unsupported protocol version " + std::to_string(hello->version),
                                                  std::nullopt});
            c->close_after_flush();
        } else {
            c->set_greeted();
            c->send_event("", proto::event::Hello{proto::protocol_version, static_cast<std::uint32_t>(::getpid())});
        }
        co_return;
    }
    // After the greeting a malformed request costs only an error reply; the connection stays open.
    if (!request) {
        c->send_event(frame.session_id, proto::event::Error{"bad request: " + request.error(), std::nullopt});
        co_return;
    }
    co_await handle_request(c, frame.session_id, *request);
}

asio::awaitable<void> Server::handle_request(const std::shared_ptr<Connection>& c, const std::string& id,
                                             const proto::DaemonRequest& request) {
    // Handled ahead of the visitor because it has to be awaited, which the plain lambdas below
    // cannot do. Their empty `Open` case exists only to complete the set.
    if (const auto* open = std::get_if<proto::request::Open>(&request)) {
        // Spawning waits on the pool; the reader takes this connection's next frame only after it.
        co_await open_session(c, *open);
        co_return;
    }
    // May be null. Attach reports that to the client, while resize, ack, close and detach quietly
    // do nothing, as the session may have ended while the request was on its way.
    const auto session = find_session(id);
    std::visit(Overloaded{
                   [&](const proto::request::Hello&) {
                       c->send_event("", proto::event::Hello{proto::protocol_version,
                                                             static_cast<std::uint32_t>(::getpid())});
                   },
                   [](const proto::request::Open&) {},
                   [&](const proto::request::Resize& r) {
                       if (session && session->attached_to(c.get())) session->resize(r.cols, r.rows);
                   },
                   [&](const proto::request::Ack& r) {
                       if (session && session->attached_to(c.get())) session->ack(r.bytes);
                   },
                   [&](const proto::request::Close&) {
                       // Unlike resize, ack and detach, this does not require the caller to be the
                       // attached client: any greeted client may close a session by its id.
                       if (session) session->close();
                   },
                   [&](const proto::request::List&) { c->send_event("", list_sessions()); },
                   [&](const proto::request::Attach& r) {
                       if (!session) {
                           c->send_event(id, proto::event::Error{"no such session", std::nullopt});
                           return;
                       }
                       session->attach(c, r.since);
                   },
                   [&](const proto::request::Detach&) {
                       if (session && session->attached_to(c.get())) session->detach();
                   },
                   [&](const proto::request::Shutdown&) { start_shutdown(); },
               },
               request);
}

asio::awaitable<void> Server::open_session(std::shared_ptr<Connection> c, proto::request::Open open) {
    const std::string id = util::new_uuid_v4();
    // Behind a pointer: the pool's answer slot needs a type it can make empty.
    using Launch = std::shared_ptr<std::expected<LaunchedShell, std::string>>;
    // The captures are copies, so the pool thread shares no request data with the loop. `co_spawn`
    // keeps the moved lambda, and with it those captures, alive until the job finishes.
    auto spawn = [open, id]() -> asio::awaitable<Launch> {
        co_return std::make_shared<std::expected<LaunchedShell, std::string>>(launch_shell(open, id));
    };
    Launch result = co_await asio::co_spawn(pool_, std::move(spawn), asio::use_awaitable);
    auto& launched = *result;
    if (!launched) {
        log_line("open failed: " + launched.error());
        // No session id has been given to the client yet, so `open.req` is what ties this error to
        // its request.
        c->send_event("", proto::event::Error{launched.error(), open.req});
        co_return;
    }
    // The session's reader owns a descriptor of its own; the launch's one closes here.
    const int terminal = ::fcntl(launched->master.get(), F_DUPFD_CLOEXEC, 0);
    if (terminal < 0) {
        c->send_event("", proto::event::Error{"openpty failed: " + util::last_os_error_text(), open.req});
        co_return;
    }
    auto session = std::make_shared<Session>(io_.get_executor(), *this, id, terminal, std::move(launched->child));
    log_line("session " + id + " opened, pid " + std::to_string(session->pid()));
    sessions_.push_back(session);
    // "opened" is queued before the first read of the terminal, so no output can precede it.
    c->send_event("", proto::event::Opened{open.req, id});
    session->attach_opener(c);
    // The start-up line is the shell's first input, ahead of anything a client types.
    if (open.startup && !open.startup->empty()) session->write_input(*open.startup + "\r\n");
    session->start();
    // Shutdown may have begun while the launch was on the pool, and its pass over `sessions_` can
    // have missed this session.
    if (shutting_down_) session->close();
}

void Server::kill_tree(std::shared_ptr<Session> session) {
    // The coroutine holds its own reference, so the session outlives its removal from the tables
    // until the kill has run its course.
    asio::co_spawn(io_, kill_and_end(std::move(session)), asio::detached);
}

asio::awaitable<void> Server::kill_and_end(std::shared_ptr<Session> session) {
    // The flag is up for exactly as long as the pool job may be using the pid, and is cleared on
    // the loop before the child is collected below.
    session->set_kill_in_flight(true);
    const pid_t pid = session->pid();
    const bool already_collected = session->reaped();
    auto kill = [pid, already_collected]() -> asio::awaitable<void> {
        // A collected pid may already belong to someone else.
        if (!already_collected) procs::kill_process_tree(pid);
        co_return;
    };
    co_await asio::co_spawn(pool_, std::move(kill), asio::use_awaitable);
    session->set_kill_in_flight(false);
    session->reap();
    // The grace period starts after the kill and runs in full. It covers a terminal kept open by a
    // process that escaped the kill, which would otherwise leave the session without an end.
    asio::steady_timer grace(io_, kill_grace);
    (void)co_await grace.async_wait(use_tuple);
    session->end_after_kill();
}

void Server::session_ended(const std::string& id, const std::string& reason) {
    auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& s) { return s->id() == id; });
    // A repeated report for the same id stops here, so clients are told of an end just once.
    if (it == sessions_.end()) return;
    // This copy keeps the session alive once its table entry is erased; the code below still needs
    // it, and `id` may refer to a string inside it.
    auto session = *it;
    // Out of the table before anyone is told, so a request in reply finds it gone.
    sessions_.erase(it);
    log_line("session " + id + " ended: " + reason);
    // If the shell has not exited yet, the session is parked where `reap_children` tries again at
    // each SIGCHLD.
    if (!session->reap()) unreaped_.push_back(session);
    for (const auto& c : connections_) {
        if (session->attached_to(c.get())) c->send_event(id, proto::event::Closed{reason});
    }
}

void Server::connection_closed(Connection& c) {
    // Sessions are detached, not closed, so their shells run on and a later client can attach to
    // them.
    for (const auto& s : sessions_) {
        if (s->attached_to(&c)) s->detach();
    }
    // This may release the last reference to `c`, so it comes last and `c` must not be touched
    // after it.
    std::erase_if(connections_, [&](const auto& p) { return p.get() == &c; });
}

std::size_t Server::sessions_attached_to(const Connection& c) const {
    return static_cast<std::size_t>(
        std::count_if(sessions_.begin(), sessions_.end(), [&](const auto& s) { return s->attached_to(&c); }));
}

std::shared_ptr<Session> Server::find_session(const std::string& id) const {
    // Events that concern no single session carry an empty id, so an empty one never names a
    // session.
    if (id.empty()) return nullptr;
    auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& s) { return s->id() == id; });
    return it == sessions_.end() ? nullptr : *it;
}

proto::event::Sessions Server::list_sessions() const {
    proto::event::Sessions list;
    // The working directory is looked up afresh from the shell's pid for each listing.
    for (const auto& s : sessions_) list.sessions.push_back({s->id(), s->age_secs(), s->attached(), session_cwd(s->pid())});
    return list;
}

void Server::start_shutdown() {
    if (shutting_down_) return;
    // Set here and not in the coroutine, which runs later, so a signal and a request arriving
    // together start one shutdown.
    shutting_down_ = true;
    asio::co_spawn(io_, shut_down(), asio::detached);
}

// Stops new clients first, then kills the shells, and stops the loop last. Stopping earlier would
// let `run` return before the kill job had reported back.
asio::awaitable<void> Server::shut_down() {
    log_line("shutting down");
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    std::error_code removed;
    std::filesystem::remove(socket_path_, removed);
    std::vector<pid_t> shells;
    for (const auto& s : sessions_) {
        // A collected pid may have been reused by another process, so it is left out. The pids are
        // copied on the loop, which spares the pool thread from reading the session table.
        if (!s->reaped()) shells.push_back(s->pid());
        s->begin_shutdown();
    }
    auto kill_all = [shells]() -> asio::awaitable<void> {
        for (pid_t pid : shells) procs::kill_process_tree(pid);
        co_return;
    };
    co_await asio::co_spawn(pool_, std::move(kill_all), asio::use_awaitable);
    io_.stop();
}

}  // namespace quorvane::daemond
