// The real 20-second shell set-up limit, against a server that logs us in and then never answers
// the channel open.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <thread>

#include "host_trust.h"
#include "session/session_fixture.h"
#include "session/session_manager.h"
#include "ssh/live_connections.h"
#include "ssh/shell.h"
#include "support/fake_ssh_server.h"
#include "support/temp_home.h"

namespace quorvane::ssh {
namespace {

TEST(SshShellSlow, AChannelOpenNeverAnsweredFailsAfterTwentySecondsAndLeavesNothing) {
    test::TempHome home;
    test::FakeSshServer server(test::FakeSshServerScript{.accept_after_answer_sets = 1, .ignore_channel_opens = true});
    test::trust_host_key(server.port(), server.host_public_key(), "ssh-ed25519");
    test::AppFixture fixture;

    ConnectParams p;
    p.host = "127.0.0.1";
    p.port = static_cast<std::uint16_t>(server.port());
    p.user = "someone";
    p.auth = "password";
    p.password = "pw";
    p.server_id = "hangs-after-login";
    const auto started = std::chrono::steady_clock::now();
    auto r = boost::asio::co_spawn(fixture.runtime.io(), ssh_open_shell(fixture.app, *fixture.sessions, p), boost::asio::use_future).get();
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "shell setup timed out (20s)");
    EXPECT_GE(took, std::chrono::seconds(19));
    EXPECT_TRUE(fixture.sessions->session_ids().empty());
    EXPECT_FALSE(find_live_connection("hangs-after-login"));
    // The abandoned connection is closed, not left open to the server.
    for (int i = 0; i < 250 && server.serving(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(server.serving());
    fixture.runtime.wait_idle();
}

}  // namespace
}  // namespace quorvane::ssh
