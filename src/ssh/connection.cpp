#include "ssh/detail/connection.h"
#include "ssh/detail/owner_threads.h"
#include "ssh/detail/tunable.h"
#include "util/unique_fd.h"

// The keepalive request is declared with the server API but is the client's too.
#include <libssh/server.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/execution/context.hpp>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "util/os_error.h"

namespace quorvane::ssh {
namespace detail {
namespace {

using util::UniqueFd;

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Tunable<LivenessLimits>& liveness() {
    static Tunable<LivenessLimits> value;
    return value;
}

void drain_wake(int fd) {
    std::uint64_t count;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

// Our descriptors are looked at by the loop itself after each poll. A callback must not drain
// them: every libssh call that reads packets polls all of the event's descriptors, and a wake-up
// drained there, after the loop took its work, would be lost until the next packet.
int ignore_revents(socket_t, int, void*) { return 0; }

// The wake-up is only noted, for the same reason; the loop drains it once it was seen, which
// spares a flood a read of an empty descriptor on every turn of the loop.
int note_wake(socket_t, int revents, void* seen) {
    if (revents & POLLIN) *static_cast<bool*>(seen) = true;
    return 0;
}

}  // namespace

void set_liveness_limits_for_tests(LivenessLimits limits) { liveness().set(limits); }

struct Core {
    Core()
        : session(ssh_new()),
          stop_fd(::eventfd(0, EFD_CLOEXEC)),
          wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Core() {
        if (session) ssh_free(session);
    }

    // Work for a core whose thread has finished is dropped (outside the lock, as it goes out of scope).
    void post(std::function<void(ssh_session)> job) {
        {
            std::lock_guard lock(mutex);
            if (finished) return;
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
        poke();
    }

    void poke() {
        std::uint64_t one = 1;
        (void)!::write(wake_fd.get(), &one, sizeof one);
    }

    void abort() {
        aborted = true;
        std::uint64_t one = 1;
        (void)!::write(stop_fd.get(), &one, sizeof one);
        {
            // A blocking libssh call fails once its transport's stream has ended.
            std::lock_guard lock(mutex);
            if (transport_fd >= 0) ::shutdown(transport_fd, SHUT_RDWR);
        }
        poke();
    }

    // Blocking jobs until the connection is logged in, then the channel loop.
    void run() {
        while (!serving) {
            std::function<void(ssh_session)> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return !jobs.empty() || exit_requested; });
                if (jobs.empty()) break;
                job = std::move(jobs.front());
                jobs.pop_front();
                busy = true;
            }
            job(session);
            std::lock_guard lock(mutex);
            busy = false;
        }
        if (serving) serve();
        // Work that came too late to run is dropped, not kept: each job holds this core, which
        // would then never be freed.
        std::deque<std::function<void(ssh_session)>> unrun;
        {
            std::lock_guard lock(mutex);
            finished = true;
            unrun.swap(jobs);
        }
        unrun.clear();
        // A graceful goodbye still has a transport unless the connection was aborted.
        if (ssh_is_connected(session)) ssh_disconnect(session);
        int fd;
        {
            // From here on nobody may shut the number down: it may be closed and given out again.
            std::lock_guard lock(mutex);
            fd = std::exchange(transport_fd, -1);
        }
        ssh_free(std::exchange(session, nullptr));
        close_if_still_transport(fd);
        abort();
    }

    void shutdown() {
        bool in_flight;
        {
            std::lock_guard lock(mutex);
            exit_requested = true;
            in_flight = !serving && (busy || !jobs.empty());
        }
        // Work still running when the last holder lets go is not waited for.
        if (in_flight) abort();
        wake.notify_one();
        poke();
    }

    bool transport_lost() const {
        return !ssh_is_connected(session) || (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
    }

    void serve();
    void add_served(std::unique_ptr<ServedChannel> channel);
    int keepalive_step(const LivenessLimits& limits);
    int inactivity_step(const LivenessLimits& limits);
    void sync_polled_fds(ssh_event event);

    std::expected<void, std::string> connect_tcp(const std::string& host, std::uint16_t port);
    std::expected<void, std::string> use_transport(util::UniqueFd fd);

    // libssh forgets a descriptor it was given without closing it; one it did close may already
    // be another socket, told apart by its inode.
    void close_if_still_transport(int fd) const {
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_ino == transport_inode) ::close(fd);
    }

    ssh_session session;
    UniqueFd stop_fd;
    UniqueFd wake_fd;
    std::atomic<bool> aborted{false};

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void(ssh_session)>> jobs;
    bool busy = false;
    bool exit_requested = false;
    bool finished = false;  // the thread takes no more work
    int transport_fd = -1;  // libssh's, while the session lives
    ino_t transport_inode = 0;

    std::atomic<bool> serving{false};  // set on the owner thread only
    // Owner thread only.
    bool lost = false;
    std::vector<std::unique_ptr<ServedChannel>> channels;
    std::map<int, short> polled;     // descriptor -> events it is polled for
    std::int64_t last_heard_ms = 0;  // when libssh last read anything from the server
    std::int64_t seen_heard_ms = 0;
    std::int64_t last_keepalive_ms = 0;
    int unanswered = 0;
    // Every channel's data both ways, which keepalives and rekeying never touch; libssh adds to it
    // until the session is freed.
    ssh_counter_struct channel_data{};
    // What the transport delivered: bytes read outside the loop's own wait may have left data in
    // libssh's buffers for a channel already advanced. Any of it is the server heard from.
    ssh_counter_struct transport_data{};
    std::uint64_t seen_transport_bytes = 0;
    std::uint64_t seen_channel_bytes = 0;
    std::int64_t last_active_ms = 0;
};

void Core::add_served(std::unique_ptr<ServedChannel> channel) {
    if (ssh_channel c = channel->libssh_channel()) ssh_channel_set_counter(c, &channel_data);
    if (lost) channel->connection_lost();
    channels.push_back(std::move(channel));
}

// How long until the next keepalive falls due; drops the connection when too many went unanswered.
int Core::keepalive_step(const LivenessLimits& limits) {
    const auto heard = last_heard_ms;
    if (heard != seen_heard_ms) {
        seen_heard_ms = heard;
        unanswered = 0;
    }
    const auto now = now_ms();
    const auto interval = limits.keepalive_interval.count();
    const auto quiet_since = std::max(heard, last_keepalive_ms);
    if (now - quiet_since < interval) return static_cast<int>(quiet_since + interval - now);
    if (unanswered >= limits.max_unanswered) {
        abort();
        return -1;
    }
    ssh_send_keepalive(session);
    ++unanswered;
    last_keepalive_ms = now;
    return static_cast<int>(interval);
}

// How long until the connection has been idle for the limit; drops it once it has.
int Core::inactivity_step(const LivenessLimits& limits) {
    const auto now = now_ms();
    const std::uint64_t moved = channel_data.in_bytes + channel_data.out_bytes;
    const bool uncounted = std::any_of(channels.begin(), channels.end(),
                                       [](const auto& c) { return c->libssh_channel() == nullptr; });
    if (moved != seen_channel_bytes || uncounted) {
        seen_channel_bytes = moved;
        last_active_ms = now;
    }
    const auto due = last_active_ms + limits.inactivity.count();
    if (now < due) return static_cast<int>(std::min<std::int64_t>(due - now, INT_MAX));
    abort();
    return -1;
}

void Core::sync_polled_fds(ssh_event event) {
    std::map<int, short> wanted;
    for (const auto& c : channels) {
        if (c->poll_fd() >= 0 && c->poll_events() != 0) wanted[c->poll_fd()] = c->poll_events();
    }
    for (auto it = polled.begin(); it != polled.end();) {
        auto w = wanted.find(it->first);
        if (w == wanted.end() || w->second != it->second) {
            ssh_event_remove_fd(event, it->first);
            it = polled.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [fd, events] : wanted) {
        if (polled.count(fd)) continue;
        if (ssh_event_add_fd(event, fd, events, ignore_revents, nullptr) == SSH_OK) polled[fd] = events;
    }
}

void Core::serve() {
    ssh_set_blocking(session, 0);
    last_heard_ms = now_ms();
    last_active_ms = now_ms();
    ssh_event event = ssh_event_new();
    ssh_event_add_session(event, session);
    // Whether a poll saw the wake-up since the loop last drained it; at first nobody has looked.
    bool wake_seen = true;
    ssh_event_add_fd(event, wake_fd.get(), POLLIN, note_wake, &wake_seen);
    ssh_set_counters(session, &transport_data, nullptr);
    for (;;) {
        // Drained before the work is taken, so a wake-up for work posted later is never lost: it
        // leaves the descriptor readable, which the loop's own poll at the latest sees.
        if (std::exchange(wake_seen, false)) drain_wake(wake_fd.get());
        const auto read_before = transport_data.in_bytes;
        std::deque<std::function<void(ssh_session)>> ready;
        {
            std::lock_guard lock(mutex);
            if (exit_requested) break;
            ready.swap(jobs);
        }
        for (auto& job : ready) job(session);
        std::erase_if(channels, [](const std::unique_ptr<ServedChannel>& c) { return !c->advance(); });
        if (!lost && (aborted || transport_lost())) {
            lost = true;
            ssh_event_remove_session(event, session);
            for (auto& c : channels) c->connection_lost();
            std::erase_if(channels, [](const std::unique_ptr<ServedChannel>& c) { return !c->advance(); });
        }
        sync_polled_fds(event);
        if (transport_data.in_bytes != seen_transport_bytes) {
            seen_transport_bytes = transport_data.in_bytes;
            last_heard_ms = now_ms();
        }
        int timeout = -1;
        if (!lost) {
            const auto limits = liveness().get();
            const int keepalive_due = keepalive_step(limits);
            const int inactivity_due = inactivity_step(limits);
            // A step that dropped the connection answers -1: look again at once.
            timeout = keepalive_due < 0 || inactivity_due < 0 ? 0 : std::min(keepalive_due, inactivity_due);
            // Packets read by a channel's own calls may hold another stream's data: look again
            // before waiting on a transport that may have nothing more to say.
            if (transport_data.in_bytes != read_before) timeout = 0;
        }
        if (ssh_event_dopoll(event, timeout) == SSH_ERROR && lost) {
            // Nothing but our own descriptors is left; a failing poll must not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    channels.clear();
    for (const auto& [fd, events] : polled) ssh_event_remove_fd(event, fd);
    ssh_event_remove_fd(event, wake_fd.get());
    if (!lost) ssh_event_remove_session(event, session);
    ssh_event_free(event);
}

namespace {

// Waits for a non-blocking connect, or for the connection to be aborted.
std::expected<void, std::string> wait_connected(int fd, int stop_fd) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(util::last_os_error_text());
        if (fds[1].revents) return std::unexpected(std::string("aborted"));
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err) return std::unexpected(util::os_error_text(err));
        return {};
    }
}

}  // namespace

std::expected<void, std::string> Core::connect_tcp(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const auto service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        return std::unexpected(std::string(rc == EAI_SYSTEM ? util::last_os_error_text() : ::gai_strerror(rc)));
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
    std::string last_error = "no address found";
    for (auto* ai = found; ai; ai = ai->ai_next) {
        if (aborted) return std::unexpected(std::string("aborted"));
        UniqueFd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
        if (fd.get() < 0) {
            last_error = util::last_os_error_text();
            continue;
        }
        if (::connect(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                last_error = util::last_os_error_text();
                continue;
            }
            auto done = wait_connected(fd.get(), stop_fd.get());
            if (!done) {
                last_error = done.error();
                if (aborted) break;
                continue;
            }
        }
        // libssh reads the socket itself, blocking until the connection serves channels, and
        // closes it when the session is freed.
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        if (auto used = use_transport(std::move(fd)); !used) return used;
        std::lock_guard lock(mutex);
        // An abort that came before the transport was in place had nothing to end.
        if (aborted) {
            ::shutdown(transport_fd, SHUT_RDWR);
            return std::unexpected(std::string("aborted"));
        }
        return {};
    }
    return std::unexpected(last_error);
}

std::expected<void, std::string> Core::use_transport(UniqueFd fd) {
    socket_t libssh_fd = fd.get();
    std::lock_guard lock(mutex);
    if (ssh_options_set(session, SSH_OPTIONS_FD, &libssh_fd) != SSH_OK) return std::unexpected(std::string(ssh_get_error(session)));
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0) transport_inode = st.st_ino;
    transport_fd = fd.release();
    return {};
}

}  // namespace detail

Connection::Connection(boost::asio::any_io_executor executor) : core_(std::make_shared<detail::Core>()) {
    auto& context = boost::asio::query(executor, boost::asio::execution::context);
    auto ticket = boost::asio::use_service<detail::OwnerThreads>(context).enter(
        [weak = std::weak_ptr<detail::Core>(core_)] {
            if (auto core = weak.lock()) core->shutdown();
        });
    // The thread owns the core, so a connection dropped mid-work leaves it to finish on its own.
    std::thread([core = core_, ticket = std::move(ticket)]() mutable {
        core->run();
        // The core's last sockets go while the context still waits for this thread.
        core.reset();
        ticket.reset();
    }).detach();
}

Connection::~Connection() { core_->shutdown(); }

void Connection::post(std::function<void(ssh_session)> job) { core_->post(std::move(job)); }

void Connection::abort() { core_->abort(); }

void Connection::adopt_transport(util::UniqueFd fd) {
    auto shared = std::make_shared<util::UniqueFd>(std::move(fd));
    post([core = core_, shared](ssh_session) { (void)core->use_transport(std::move(*shared)); });
}

void Connection::start_serving() {
    post([core = core_](ssh_session) { core->serving = true; });
}

void Connection::wake() { core_->poke(); }

std::function<void()> Connection::waker() const {
    return [weak = std::weak_ptr<detail::Core>(core_)] {
        if (auto core = weak.lock()) core->poke();
    };
}

void Connection::add_channel(detail::ChannelMaker make) {
    post([core = core_, make = std::move(make)](ssh_session s) {
        core->add_served(make(s, [](std::expected<void, std::string>) {}));
    });
}

boost::asio::awaitable<std::optional<std::expected<void, std::string>>> Connection::open_channel(
    detail::ChannelMaker make, std::chrono::steady_clock::time_point deadline) {
    using R = std::expected<void, std::string>;
    auto cell = std::make_shared<detail::Outcome<R>>();
    post([core = core_, make = std::move(make), cell](ssh_session s) {
        core->add_served(make(s, [cell](R opened) { cell->set(std::move(opened)); }));
    });
    return detail::await_outcome(std::move(cell), deadline);
}

boost::asio::awaitable<std::optional<std::expected<void, std::string>>> Connection::open_transport(
    std::string host, std::uint16_t port, std::chrono::steady_clock::time_point deadline) {
    using R = std::expected<void, std::string>;
    std::function<R(ssh_session)> job = [core = core_, host = std::move(host), port](ssh_session) {
        return core->connect_tcp(host, port);
    };
    return run<R>(std::move(job), deadline);
}

}  // namespace quorvane::ssh
