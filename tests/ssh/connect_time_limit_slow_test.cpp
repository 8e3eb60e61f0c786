// The real 15-second hop limit, in real time, against a listener that never speaks.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "async_runner.h"
#include "ssh/ssh.h"
#include "support/temp_home.h"

namespace quorvane::ssh {
namespace {

// Connects to a loopback socket that listens but does not accept, so the TCP connection succeeds
// and the SSH greeting stays away until the hop limit ends the attempt.
TEST(SshConnectSlow, SilentListenerAnswersConnectTimedOutAfterFifteenSeconds) {
    test::TempHome home;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

    ConnectParams p;
    p.host = "127.0.0.1";
    p.port = ntohs(addr.sin_port);
    p.user = "u";
    p.auth = "password";
    // No limit is shortened before this call, so it blocks for the full time; the socket must stay
    // open until it returns.
    auto r = test::run_async(ssh_connect_with_timeout(p));
    ::close(fd);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "connect timed out (15s)");
}

}  // namespace
}  // namespace quorvane::ssh
