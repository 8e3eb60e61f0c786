// A client that connects and never sends its request line is let go, in real time.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "support/build_paths.h"
#include "support/host_process.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "util/unique_fd.h"

namespace quorvane::test {
namespace {

// Connects to the running host's agent socket as a raw client that sends nothing, checks that an
// ordinary ping is answered while that connection stays open, then waits for the host to close it.
TEST(AgentSocketSlow, ASilentClientIsDroppedWithoutAReply) {
    TempHome home;
    HostProcess host;
    ASSERT_EQ(host.call(1, "coord_is_enabled")["ok"], false);
    const auto path = home.runtime_dir() / "quorvane" / "agent.sock";

    util::UniqueFd silent(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::connect(silent.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Others are served meanwhile.
    auto ping = run_program({build::quorvane_agent(), "ping"}, "", std::chrono::seconds(30));
    EXPECT_EQ(ping.exit_code, 0) << ping.err;

    pollfd p{silent.get(), POLLIN, 0};
    // The poll also returns 1 for data, so it shows only that something happened; the recv of 0
    // bytes below proves a close with nothing sent.
    ASSERT_EQ(::poll(&p, 1, 60'000), 1) << "still open after a minute";
    char byte;
    EXPECT_EQ(::recv(silent.get(), &byte, 1, 0), 0);
}

}  // namespace
}  // namespace quorvane::test
