/*
 * Lets one process per runtime folder be the running instance and passes later launches to it. An
 * exclusive file lock decides: its holder opens a Unix socket and gets a PrimaryInstance, while a
 * loser sends its arguments and working directory there as JSON and waits for "ok". The holder
 * must then call listen, which accepts connections in coroutines. Each connection is read
 * independently, but a chain of turns makes the callbacks run in the order of acceptance. All of
 * these coroutines share one strand, so the turns need no mutex.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "util/runtime_dir.h"
#include "util/json.h"
#include "util/os_error.h"

namespace quorvane::platform {

using util::UniqueFd;
namespace {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;
using namespace std::chrono_literals;

// Applied on both ends: the sender gives up before connecting, and the receiver drops the message
// once it grows beyond this.
constexpr std::size_t max_hand_over_bytes = 64 * 1024;
// Well under the launcher's wait for its answer: a hand-over queued behind a connection that
// never sends is still answered in time.
constexpr auto hand_over_read_limit = 1s;
constexpr auto accept_retry_pause = 100ms;
// A first instance that has the lock binds its socket at once; this covers that moment.
constexpr auto connect_retry_limit = 2s;
// Allows about a hundred attempts within the two-second limit.
constexpr auto connect_retry_pause = 20ms;
constexpr auto reply_limit = 2s;

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The comparison is >= because the terminating null must fit as well: with Linux's 108-byte
    // sun_path the longest path is 107 bytes. The copy below takes that null along.
    if (path.native().size() >= sizeof(addr.sun_path)) return std::unexpected("socket path too long: " + path.string());
    std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
    return addr;
}

// Asks the kernel who is at the other end, so nothing the peer sends is relied on. A failed query
// counts as another user.
bool peer_is_this_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

std::expected<UniqueFd, std::string> listen_on(const std::filesystem::path& path) {
    auto addr = socket_address(path);
    if (!addr) return std::unexpected(addr.error());
    ::unlink(path.c_str());  // left by an instance that died; we hold the lock, so it is nobody's
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::unexpected("socket: " + util::last_os_error_text());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0) {
        return std::unexpected("bind " + path.string() + ": " + util::last_os_error_text());
    }
    ::chmod(path.c_str(), 0600);
    // From here clients can connect even though nobody accepts yet; they wait in the backlog until
    // PrimaryInstance::listen starts accepting.
    if (::listen(fd.get(), 16) != 0) return std::unexpected("listen: " + util::last_os_error_text());
    return fd;
}

std::expected<void, std::string> hand_over(const std::filesystem::path& path, std::span<const std::string> args) {
    auto addr = socket_address(path);
    if (!addr) return std::unexpected(addr.error());
    Json message;
    message["args"] = Json::array();
    for (const auto& a : args) message["args"].push_back(a);
    std::error_code ec;
    // The working directory may have been deleted. The launch is still handed over then, with an
    // empty cwd.
    auto cwd = std::filesystem::current_path(ec);
    message["cwd"] = ec ? std::string() : cwd.string();
    // Arguments can hold bytes that are not UTF-8, on which dump would throw by default; replace
    // substitutes them instead.
    std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > max_hand_over_bytes) return std::unexpected(std::string("the command line is too long to hand over"));

    auto deadline = std::chrono::steady_clock::now() + connect_retry_limit;
    UniqueFd fd;
    for (;;) {
        // Each attempt takes a fresh socket, since POSIX leaves a socket's state unspecified after
        // a failed connect.
        fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) return std::unexpected("socket: " + util::last_os_error_text());
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) == 0) break;
        // Saved at once, before later calls can overwrite errno.
        int err = errno;
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::unexpected("cannot reach the running instance at " + path.string() + ": " +
                                   util::os_error_text(err));
        }
        std::this_thread::sleep_for(connect_retry_pause);
    }
    if (!peer_is_this_user(fd.get())) return std::unexpected("the running instance's socket belongs to another user");
    std::string_view rest = text;
    while (!rest.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a fatal SIGPIPE. send
        // may take only part of the text, so the loop drops what went out and continues with the
        // rest.
        ssize_t n = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected("hand over: " + util::last_os_error_text());
        }
        rest.remove_prefix(std::size_t(n));
    }
    ::shutdown(fd.get(), SHUT_WR);
    // Waiting for the answer means the event has been queued before this launch reports success.
    pollfd p{fd.get(), POLLIN, 0};
    // A timeout returns 0 and an error -1; both count as no answer.
    if (::poll(&p, 1, int(std::chrono::milliseconds(reply_limit).count())) <= 0) {
        return std::unexpected(std::string("the running instance did not answer"));
    }
    char reply[8];
    ssize_t n = ::recv(fd.get(), reply, sizeof(reply), 0);
    // The peer closing without a reply gives n == 0, which is how a rejected message shows here.
    // Only the first two bytes are compared, so the newline after "ok" does not matter.
    if (n < 2 || std::string_view(reply, 2) != "ok") return std::unexpected(std::string("the running instance refused the hand-over"));
    return {};
}

// Gives none unless args is an array of strings and cwd is a string. A single argument of another
// type rejects the whole message, so the callback never sees a partial command line.
std::optional<std::pair<std::vector<std::string>, std::string>> read_hand_over(const std::string& text) {
    Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
    auto args = message.find("args");
    auto cwd = message.find("cwd");
    if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& a : *args) {
        if (!a.is_string()) return std::nullopt;
        list.push_back(a.get<std::string>());
    }
    return std::make_pair(std::move(list), cwd->get<std::string>());
}

// Lets hand-overs reach the callback in the order their connections were accepted while each is
// read on its own: a connection waits for the one accepted before it to finish.
class Turn {
public:
    // The timer serves as a wake-up signal: with its expiry at the maximum time point, it is the
    // cancel in finish() that ends a wait.
    explicit Turn(const asio::any_io_executor& executor) : finished_signal_(executor, asio::steady_timer::time_point::max()) {}

    asio::awaitable<void> finished() {
        while (!finished_) (void)co_await finished_signal_.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    void finish() {
        // The flag is set before the cancel so that a woken waiter finds it true and leaves its
        // loop. A coroutine that comes later sees the flag and does not wait at all.
        finished_ = true;
        finished_signal_.cancel();
    }

private:
    asio::steady_timer finished_signal_;
    bool finished_ = false;
};

// Finishes a turn however the hand-over ends, so one failed launch cannot hold up the rest.
class FinishOnExit {
public:
    explicit FinishOnExit(Turn& turn) : turn_(turn) {}
    ~FinishOnExit() { turn_.finish(); }
    FinishOnExit(const FinishOnExit&) = delete;
    FinishOnExit& operator=(const FinishOnExit&) = delete;

private:
    Turn& turn_;
};

// The whole message up to the peer's end of sending, or none when it is too long, broken off, or
// not complete within the read limit.
asio::awaitable<std::optional<std::string>> read_message(local::socket& socket) {
    using namespace asio::experimental::awaitable_operators;
    // Errors come back as values, so whichever operation ends first decides the || below. A thrown
    // error would count as a failure and leave it waiting for the other one.
    constexpr auto tuple = asio::as_tuple(asio::use_awaitable);
    // Covers the whole message and is not restarted per chunk, so a peer that trickles bytes is
    // cut off after one second as well.
    asio::steady_timer limit(socket.get_executor(), hand_over_read_limit);
    std::string text;
    std::array<char, 4096> chunk{};
    for (;;) {
        // The timer only cancels the read; it never touches the socket itself.
        auto first = co_await (socket.async_read_some(asio::buffer(chunk), tuple) || limit.async_wait(tuple));
        // Index 1 means the timer finished first.
        if (first.index() == 1) co_return std::nullopt;
        auto [ec, n] = std::get<0>(first);
        text.append(chunk.data(), n);
        if (text.size() > max_hand_over_bytes) co_return std::nullopt;
        if (ec == asio::error::eof) co_return text;
        if (ec) co_return std::nullopt;
    }
}

asio::awaitable<void> serve_launch(local::socket socket, std::shared_ptr<Turn> previous, std::shared_ptr<Turn> mine,
                                   std::shared_ptr<PrimaryInstance::HandOver> on_launch) {
    std::optional<std::string> text;
    // Reading comes before waiting for the turn, so the read limits of several silent connections
    // run side by side. If A stays silent and B sends at once, B is read immediately and then
    // waits only for A's second to run out.
    if (peer_is_this_user(socket.native_handle())) text = co_await read_message(socket);
    co_await previous->finished();
    previous.reset();  // so the chain of finished turns does not grow with every launch
    std::optional<std::pair<std::vector<std::string>, std::string>> launch;
    {
        // The turn ends with this block, after the callback and before the reply is written, so a
        // client slow to take its answer does not delay the next launch. It ends for a rejected
        // message too.
        FinishOnExit finish(*mine);
        if (text) launch = read_hand_over(*text);
        if (launch) (*on_launch)(launch->first, launch->second);
    }
    // Returning closes the socket without an answer, which the sender reports as a refusal.
    if (!launch) co_return;
    (void)co_await asio::async_write(socket, asio::buffer(std::string_view("ok\n")), asio::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> accept_launches(local::acceptor acceptor, std::shared_ptr<PrimaryInstance::HandOver> on_launch) {
    const auto executor = acceptor.get_executor();
    auto last = std::make_shared<Turn>(executor);
    // Starts the chain with a finished turn, so the first connection has nothing to wait for.
    last->finish();
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        // The acceptor was closed or cancelled, which ends the loop; other errors are retried.
        if (ec == asio::error::operation_aborted) co_return;
        if (ec) {
            // Out of descriptors and the like: wait a moment instead of spinning.
            asio::steady_timer pause(executor, accept_retry_pause);
            (void)co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        auto mine = std::make_shared<Turn>(executor);
        // Makes the new turn the tail and takes the former tail as the one to wait for: the second
        // launch waits for the first, the third for the second.
        auto previous = std::exchange(last, mine);
        asio::co_spawn(executor, serve_launch(std::move(socket), std::move(previous), std::move(mine), on_launch),
                       asio::detached);
    }
}

}  // namespace

void PrimaryInstance::listen(asio::io_context& io, HandOver on_launch) {
    // One strand for the listener and every connection: the turns are shared between them.
    const asio::any_io_executor strand = asio::make_strand(io);
    // The acceptor owns the descriptor from here on and closes it, so listener_ has to give it up,
    // and listen is meant to be called once.
    local::acceptor acceptor(strand, local(), listener_.release());
    asio::co_spawn(strand, accept_launches(std::move(acceptor), std::make_shared<HandOver>(std::move(on_launch))),
                   asio::detached);
}

// Has three outcomes: a PrimaryInstance when this process is the first, an empty optional when the
// running one took the arguments and this process can end, or an error.
std::expected<std::optional<PrimaryInstance>, std::string> claim_single_instance(std::span<const std::string> args) {
    auto dir = util::private_runtime_dir();
    if (!dir) return std::unexpected(dir.error());
    auto lock_path = *dir / "instance.lock";
    // O_CLOEXEC matters for the lock: flock belongs to the open file description, so a child that
    // inherited the descriptor would keep the lock after this process ends. O_NOFOLLOW makes open
    // fail when the name is a symbolic link.
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return std::unexpected("open " + lock_path.string() + ": " + util::last_os_error_text());
    auto socket_path = *dir / "instance.sock";
    // Does not block. The kernel drops the lock when its holder dies, so a lock file left on disk
    // does not stop the next launch.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return std::unexpected("lock " + lock_path.string() + ": " + util::last_os_error_text());
        auto sent = hand_over(socket_path, args);
        if (!sent) return std::unexpected(sent.error());
        return std::optional<PrimaryInstance>();
    }
    auto listener = listen_on(socket_path);
    if (!listener) return std::unexpected(listener.error());
    // The lock travels with the result, because closing it would let another launch become the
    // first instance.
    return std::optional<PrimaryInstance>(PrimaryInstance(std::move(lock), std::move(*listener)));
}

}  // namespace quorvane::platform
