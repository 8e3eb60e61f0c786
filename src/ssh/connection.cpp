#include "ssh/detail/connection.h"
#include "util/unique_fd.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "util/os_error.h"

namespace quorvane::ssh {
namespace detail {
namespace {

namespace asio = boost::asio;
constexpr auto as_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t pump_chunk_bytes = 32 * 1024;

using util::UniqueFd;

// Copies bytes between the TCP socket and our end of the socketpair, both ways.
class Pump : public std::enable_shared_from_this<Pump> {
public:
    Pump(asio::any_io_executor executor, int tcp_fd, int family, int side_fd)
        : strand_(asio::make_strand(executor)),
          tcp_(strand_, family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), tcp_fd),
          side_(strand_, asio::local::stream_protocol(), side_fd) {}

    void start() {
        asio::co_spawn(strand_, copy(shared_from_this(), tcp_, side_), asio::detached);
        asio::co_spawn(strand_, copy(shared_from_this(), side_, tcp_), asio::detached);
    }

    void close() {
        asio::post(strand_, [self = shared_from_this()] {
            boost::system::error_code ignored;
            self->tcp_.close(ignored);
            self->side_.close(ignored);
        });
    }

private:
    // Ends on the first error or end of stream, and passes the end on: libssh sees the server
    // hang up, the server sees libssh close.
    template <class From, class To>
    static asio::awaitable<void> copy(std::shared_ptr<Pump> self, From& from, To& to) {
        std::array<char, pump_chunk_bytes> buffer;
        for (;;) {
            auto [read_error, n] = co_await from.async_read_some(asio::buffer(buffer), as_tuple);
            if (read_error) break;
            auto [write_error, written] = co_await asio::async_write(to, asio::buffer(buffer.data(), n), as_tuple);
            if (write_error) break;
        }
        boost::system::error_code ignored;
        to.shutdown(asio::socket_base::shutdown_send, ignored);
        (void)self;
    }

    asio::strand<asio::any_io_executor> strand_;
    asio::ip::tcp::socket tcp_;
    asio::local::stream_protocol::socket side_;
};

}  // namespace

struct Core {
    explicit Core(asio::any_io_executor ex) : executor(std::move(ex)), session(ssh_new()), stop_fd(::eventfd(0, EFD_CLOEXEC)) {}
    ~Core() {
        if (session) ssh_free(session);
    }

    void post(std::function<void(ssh_session)> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void abort() {
        aborted = true;
        std::uint64_t one = 1;
        (void)!::write(stop_fd.get(), &one, sizeof one);
        std::shared_ptr<Pump> p;
        {
            std::lock_guard lock(mutex);
            p = std::move(pump);
        }
        if (p) p->close();
    }

    void run() {
        for (;;) {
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
        // A graceful goodbye still has a transport unless the connection was aborted.
        if (ssh_is_connected(session)) ssh_disconnect(session);
        ssh_free(std::exchange(session, nullptr));
        abort();
    }

    void shutdown() {
        bool in_flight;
        {
            std::lock_guard lock(mutex);
            exit_requested = true;
            in_flight = busy || !jobs.empty();
        }
        // Work still running when the last holder lets go is not waited for.
        if (in_flight) abort();
        wake.notify_one();
    }

    std::expected<void, std::string> connect_tcp(const std::string& host, std::uint16_t port);

    asio::any_io_executor executor;
    ssh_session session;
    UniqueFd stop_fd;
    std::atomic<bool> aborted{false};

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void(ssh_session)>> jobs;
    bool busy = false;
    bool exit_requested = false;
    std::shared_ptr<Pump> pump;
};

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
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::unexpected(util::last_os_error_text());
        UniqueFd ours(pair[0]), theirs(pair[1]);
        // libssh blocks on its end and closes it when the session is freed.
        int flags = ::fcntl(theirs.get(), F_GETFL);
        ::fcntl(theirs.get(), F_SETFL, flags & ~O_NONBLOCK);
        socket_t libssh_fd = theirs.get();
        if (ssh_options_set(session, SSH_OPTIONS_FD, &libssh_fd) != SSH_OK) return std::unexpected(std::string(ssh_get_error(session)));
        theirs.release();

        auto p = std::make_shared<Pump>(executor, fd.get(), ai->ai_family, ours.get());
        fd.release();
        ours.release();
        {
            std::lock_guard lock(mutex);
            if (aborted) {
                p->close();
                return std::unexpected(std::string("aborted"));
            }
            pump = p;
        }
        p->start();
        return {};
    }
    return std::unexpected(last_error);
}

}  // namespace detail

Connection::Connection(boost::asio::any_io_executor executor) : core_(std::make_shared<detail::Core>(std::move(executor))) {
    // The thread owns the core, so a connection dropped mid-work leaves it to finish on its own.
    std::thread([core = core_] { core->run(); }).detach();
}

Connection::~Connection() { core_->shutdown(); }

void Connection::post(std::function<void(ssh_session)> job) { core_->post(std::move(job)); }

void Connection::abort() { core_->abort(); }

boost::asio::awaitable<std::optional<std::expected<void, std::string>>> Connection::open_transport(
    std::string host, std::uint16_t port, std::chrono::steady_clock::time_point deadline) {
    using R = std::expected<void, std::string>;
    std::function<R(ssh_session)> job = [core = core_, host = std::move(host), port](ssh_session) {
        return core->connect_tcp(host, port);
    };
    return run<R>(std::move(job), deadline);
}

}  // namespace quorvane::ssh
