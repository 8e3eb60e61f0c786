// Local port forwards of a terminal session through a real sshd to local peers.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <thread>

#include "shell_rig.h"
#include "ssh/shell.h"
#include "support/http_receiver.h"

namespace quorvane::ssh {
namespace {

using test::Sshd;
using test::SshdOptions;

int connect_loopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

std::string read_to_end(int fd) {
    std::string got;
    char buffer[65536];
    for (;;) {
        auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Takes one connection, reads it to its end, then answers with the byte count and closes: the
// answer can only arrive if the client's half-close came through and the way back stayed open.
class CountingPeer {
public:
    CountingPeer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            auto n = read_to_end(fd).size();
            auto answer = "got " + std::to_string(n) + "\n";
            (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(fd);
        });
    }
    ~CountingPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_;
    int port_ = 0;
    std::thread thread_;
};

struct Rig {
    test::TempHome home;
    Sshd sshd;
    test::AppFixture fixture;
    test::SessionWatch watch{fixture.recorder};
    explicit Rig(SshdOptions options = {}) : sshd(std::move(options)) { test::trust_sshd(sshd); }
    // Every session was closed: its tasks end before the events they emit have nowhere to go.
    ~Rig() { fixture.runtime.wait_idle(); }

    std::string open(std::vector<config::Forward> forwards) {
        auto p = test::key_login(sshd);
        p.forwards = std::move(forwards);
        auto id = boost::asio::co_spawn(fixture.runtime.io(), ssh_open_shell(fixture.app, *fixture.sessions, std::move(p)), boost::asio::use_future).get();
        EXPECT_TRUE(id) << id.error();
        return id.value_or("");
    }

    void close(const std::string& id) {
        fixture.sessions->disconnect(id);
        EXPECT_EQ(watch.wait_closed(id), "disconnected");
    }
};

std::string arrow_line(int local, const std::string& host, int remote) {
    return "\x1b[90m[forward] localhost:" + std::to_string(local) + " \u2192 " + host + ":" + std::to_string(remote) + "\x1b[0m\r\n";
}

TEST(PortForward, ServesHttpThroughTheServerAndStopsWithTheSession) {
    Rig rig;
    test::HttpReceiver http({{"/hello", {.body = "hello through the tunnel"}}});
    const int local = test::free_loopback_port();
    auto id = rig.open({{static_cast<std::uint16_t>(local), "127.0.0.1", static_cast<std::uint16_t>(http.port())}});
    ASSERT_TRUE(rig.watch.wait_output(id, arrow_line(local, "127.0.0.1", http.port()))) << rig.watch.output(id);

    auto curl = test::run_program({"/usr/bin/curl", "-s", "--max-time", "20", "http://127.0.0.1:" + std::to_string(local) + "/hello"}, "");
    EXPECT_EQ(curl.out, "hello through the tunnel") << curl.err;

    rig.close(id);
    int fd = -1;
    for (int i = 0; i < 100; ++i) {
        fd = connect_loopback(local);
        if (fd < 0) break;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(fd, 0) << "something still listens on " << local;
}

TEST(PortForward, ThirtyMegabytesAndAHalfCloseArriveWhole) {
    Rig rig;
    CountingPeer peer;
    const int local = test::free_loopback_port();
    auto id = rig.open({{static_cast<std::uint16_t>(local), "127.0.0.1", static_cast<std::uint16_t>(peer.port())}});
    ASSERT_TRUE(rig.watch.wait_output(id, "[forward]"));

    int fd = connect_loopback(local);
    ASSERT_GE(fd, 0);
    const std::string chunk(1 << 20, 'z');
    for (int i = 0; i < 30; ++i) {
        std::size_t sent = 0;
        while (sent < chunk.size()) {
            auto n = ::send(fd, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            sent += static_cast<std::size_t>(n);
        }
    }
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(read_to_end(fd), "got " + std::to_string(30 << 20) + "\n");
    ::close(fd);
    rig.close(id);
}

TEST(PortForward, ABusyPortFailsAloneAndTheSessionGoesOn) {
    Rig rig;
    CountingPeer peer;
    const int taken = test::free_loopback_port();
    const auto p = static_cast<std::uint16_t>(taken);
    // Two forwards of one session on one port: the first binds, the second reports the failure.
    auto id = rig.open({{p, "127.0.0.1", static_cast<std::uint16_t>(peer.port())}, {p, "127.0.0.1", 9}});
    const auto failed = "\x1b[90m[forward] localhost:" + std::to_string(taken) + " FAILED: Address already in use (os error 98)\x1b[0m\r\n";
    EXPECT_TRUE(rig.watch.wait_output(id, failed)) << rig.watch.output(id);
    EXPECT_TRUE(rig.watch.wait_output(id, arrow_line(taken, "127.0.0.1", peer.port())));
    ASSERT_TRUE(rig.fixture.sessions->send_session_input(id, "echo ali''ve\n"));
    EXPECT_TRUE(rig.watch.wait_output(id, "alive\r\n"));
    rig.close(id);
}

TEST(PortForward, ARefusedChannelClosesTheLocalConnectionQuietly) {
    Rig rig(SshdOptions{.extra_config = {"AllowTcpForwarding no"}});
    const int local = test::free_loopback_port();
    auto id = rig.open({{static_cast<std::uint16_t>(local), "127.0.0.1", 9}});
    ASSERT_TRUE(rig.watch.wait_output(id, "[forward]"));
    int fd = connect_loopback(local);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_to_end(fd), "");
    ::close(fd);
    // The arrow line is the only forward line: the refusal wrote nothing.
    const auto output = rig.watch.output(id);
    EXPECT_EQ(output.find("[forward]", output.find("[forward]") + 1), std::string::npos) << output;
    rig.close(id);
}

}  // namespace
}  // namespace quorvane::ssh
