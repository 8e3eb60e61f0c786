// SSH terminal sessions against a real sshd: the start-up script, the PTY, the close reasons, the
// flow gate and keepalives.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <limits>
#include <thread>

#include "session/output_flow.h"
#include "shell_rig.h"
#include "ssh/detail/connection.h"
#include "ssh/detail/shell_channel.h"
#include "ssh/live_connections.h"
#include "ssh/shell.h"
#include "support/wait_until.h"

namespace quorvane::ssh {
namespace {

using test::Sshd;
using test::TempHome;

struct ShellRig {
    TempHome home;
    Sshd sshd;
    test::AppFixture fixture;
    test::SessionWatch watch{fixture.recorder};
    ShellRig() { test::trust_sshd(sshd); }
    // Every session was closed: its tasks end before the events they emit have nowhere to go.
    ~ShellRig() { fixture.runtime.wait_idle(); }

    std::expected<std::string, std::string> open(ConnectParams params) {
        return boost::asio::co_spawn(fixture.runtime.io(), ssh_open_shell(fixture.app, *fixture.sessions, std::move(params)),
                                     boost::asio::use_future)
            .get();
    }

    void type(const std::string& id, const std::string& text) { ASSERT_TRUE(fixture.sessions->send_session_input(id, text)); }
};

TEST(SshShell, StartupScriptExportsChangesFolderAndRunsTheCommand) {
    ShellRig rig;
    auto p = test::key_login(rig.sshd);
    p.env = {{" A ", "it's"}, {"bad-key", "x"}};
    p.cwd = "/tmp";
    p.startup = "echo \"[$A]\"; pwd";
    p.shell_integration = true;
    p.server_id = "saved-1";
    auto id = rig.open(p);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(id->size(), 36u);
    EXPECT_TRUE(rig.watch.wait_output(*id, "[it's]")) << rig.watch.output(*id);
    EXPECT_TRUE(rig.watch.wait_output(*id, "/tmp\r\n")) << rig.watch.output(*id);
    EXPECT_TRUE(rig.watch.wait_output(*id, "\x1b]133;A\x07")) << rig.watch.output(*id);
    EXPECT_TRUE(find_live_connection("saved-1"));

    rig.fixture.sessions->disconnect(*id);
    EXPECT_EQ(rig.watch.wait_closed(*id), "disconnected");
    // The reader let go of the connection last; nobody else held it.
    for (int i = 0; i < 100 && find_live_connection("saved-1"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(find_live_connection("saved-1"));
}

TEST(SshShell, PtyHasTheAskedSizeAndFollowsResizes) {
    ShellRig rig;
    auto p = test::key_login(rig.sshd);
    p.cols = 91;
    p.rows = 27;
    p.startup = "stty size";
    auto id = rig.open(p);
    ASSERT_TRUE(id) << id.error();
    EXPECT_TRUE(rig.watch.wait_output(*id, "27 91")) << rig.watch.output(*id);
    ASSERT_TRUE(rig.fixture.sessions->resize(*id, 120, 40));
    rig.type(*id, "stty size\n");
    EXPECT_TRUE(rig.watch.wait_output(*id, "40 120")) << rig.watch.output(*id);
    rig.fixture.sessions->disconnect(*id);
    EXPECT_EQ(rig.watch.wait_closed(*id), "disconnected");
}

TEST(SshShell, EachWayOfEndingHasItsReason) {
    struct Case {
        const char* name;
        std::function<void(ShellRig&, const std::string&)> end;
        const char* reason;
    };
    const Case cases[] = {
        {"the shell exits", [](ShellRig& r, const std::string& id) { r.type(id, "exit\n"); }, "eof"},
        {"the pane closes", [](ShellRig& r, const std::string& id) { r.fixture.sessions->disconnect(id); }, "disconnected"},
        {"the server process dies",
         [](ShellRig& r, const std::string&) {
             for (pid_t serving : r.sshd.connection_processes()) ::kill(serving, SIGKILL);
         },
         "closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig;
        auto id = rig.open(test::key_login(rig.sshd));
        ASSERT_TRUE(id) << id.error();
        rig.type(*id, "echo rea''dy\n");
        ASSERT_TRUE(rig.watch.wait_output(*id, "ready\r\n"));
        c.end(rig, *id);
        EXPECT_EQ(rig.watch.wait_closed(*id), c.reason);
        // Input after the end finds no session.
        for (int i = 0; i < 100 && rig.fixture.sessions->send_session_input(*id, "x"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(rig.fixture.sessions->send_session_input(*id, "x"));
    }
}

TEST(SshShell, WithheldAcknowledgementsHoldTheReaderForHalfASecond) {
    ShellRig rig;
    auto p = test::key_login(rig.sshd);
    p.startup = "head -c 12000000 /dev/zero | tr '\\0' x; echo; echo DONE-$((40+2))";
    auto id = rig.open(p);
    ASSERT_TRUE(id) << id.error();
    ASSERT_TRUE(rig.watch.wait_output(*id, "DONE-42\r\n"));
    auto pushes = rig.watch.pushes(*id);
    // The first push that takes the unacknowledged count to 4 MiB is followed by the 500 ms wait.
    auto over = std::find_if(pushes.begin(), pushes.end(), [](const auto& p) {
        return p.total >= static_cast<std::size_t>(session::CREDIT_HIGH);
    });
    ASSERT_NE(over, pushes.end());
    ASSERT_NE(over + 1, pushes.end());
    // A batch is at most 65,535 bytes gathered and one read of up to 64 KiB more.
    EXPECT_LE(over->total, static_cast<std::size_t>(session::CREDIT_HIGH) + 131'071);
    EXPECT_GE((over + 1)->at - over->at, std::chrono::milliseconds(450));
    rig.fixture.sessions->disconnect(*id);
    EXPECT_EQ(rig.watch.wait_closed(*id), "disconnected");
}

// Two shell channels on one connection: one whose output nobody takes, one in use.
TEST(SshShell, AHeldChannelHoldsBackItsServerAndNotItsNeighbour) {
    TempHome home;
    Sshd sshd;
    test::trust_sshd(sshd);
    auto connected = test::run_async(ssh_connect_with_timeout(test::key_login(sshd)));
    ASSERT_TRUE(connected) << connected.error();
    auto& connection = *connected->handle;

    auto open = [&](std::shared_ptr<detail::ShellStream> stream) {
        auto opening = connection.open_channel(detail::shell_channel({"xterm-256color", 80, 24}, stream),
                                               std::chrono::steady_clock::now() + test::hang_guard);
        auto opened = test::run_async(std::move(opening));
        ASSERT_TRUE(opened && *opened);
    };
    auto held = std::make_shared<detail::ShellStream>(connection.waker());
    auto busy = std::make_shared<detail::ShellStream>(connection.waker());
    open(held);
    open(busy);
    held->request(detail::ShellWrite{"head -c 50000000 /dev/zero | tr '\\0' y\n"});
    // The neighbour is tried once the held channel has stopped reading.
    ASSERT_TRUE(test::wait_until([&] { return !held->wants_output(); }, test::hang_guard));

    busy->request(detail::ShellWrite{"echo neighbour''-ok\n"});
    constexpr auto everything = std::numeric_limits<std::size_t>::max();
    std::string seen;
    const auto guard = std::chrono::steady_clock::now() + test::hang_guard;
    while (seen.find("neighbour-ok\r\n") == std::string::npos && std::chrono::steady_clock::now() < guard) {
        busy->take(seen, everything);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(seen.find("neighbour-ok\r\n"), std::string::npos) << seen;

    std::string read_ahead;
    held->take(read_ahead, everything);
    EXPECT_GT(read_ahead.size(), 0u);
    EXPECT_LE(read_ahead.size(), detail::shell_read_ahead_bytes + 2 * 65'536);
}

class ShortLivenessLimits : public ::testing::Test {
protected:
    void TearDown() override { detail::set_liveness_limits_for_tests({}); }
};

TEST_F(ShortLivenessLimits, AConnectionWithoutChannelTrafficIsDroppedAndABusyOneStays) {
    // Keepalives go out and are answered all along: they must not count as use.
    detail::set_liveness_limits_for_tests({.keepalive_interval = std::chrono::milliseconds(200), .max_unanswered = 3});
    ShellRig rig;
    auto busy_params = test::key_login(rig.sshd);
    busy_params.startup = "(while :; do echo t''ick; sleep 0.2; done) &";
    auto busy = rig.open(busy_params);
    ASSERT_TRUE(busy) << busy.error();
    auto idle_params = test::key_login(rig.sshd);
    idle_params.startup = "echo rea''dy";
    auto idle = rig.open(idle_params);
    ASSERT_TRUE(idle) << idle.error();
    ASSERT_TRUE(rig.watch.wait_output(*busy, "tick\r\n")) << rig.watch.output(*busy);
    ASSERT_TRUE(rig.watch.wait_output(*idle, "ready\r\n")) << rig.watch.output(*idle);

    // Both shells are up; from now on the limit is short.
    detail::set_liveness_limits_for_tests(
        {.keepalive_interval = std::chrono::milliseconds(200), .max_unanswered = 3, .inactivity = std::chrono::seconds(2)});
    EXPECT_EQ(rig.watch.wait_closed(*idle), "closed");
    // A connection opened now is dropped only once a whole limit has passed since: the busy one
    // has then been past the limit again, and still answers.
    auto later = rig.open(idle_params);
    ASSERT_TRUE(later) << later.error();
    ASSERT_TRUE(rig.watch.wait_output(*later, "ready\r\n")) << rig.watch.output(*later);
    EXPECT_EQ(rig.watch.wait_closed(*later), "closed");
    rig.type(*busy, "echo still''-here\n");
    EXPECT_TRUE(rig.watch.wait_output(*busy, "still-here\r\n")) << rig.watch.output(*busy);
    rig.fixture.sessions->disconnect(*busy);
    EXPECT_EQ(rig.watch.wait_closed(*busy), "disconnected");
}

TEST_F(ShortLivenessLimits, AServerThatStopsAnsweringIsDropped) {
    detail::set_liveness_limits_for_tests({.keepalive_interval = std::chrono::milliseconds(200), .max_unanswered = 3});
    ShellRig rig;
    // An idle but answering server beside one that stops answering: the time the second takes to
    // be dropped, the first has been idle too.
    Sshd stopping;
    test::trust_sshd(stopping);
    auto answering = rig.open(test::key_login(rig.sshd));
    ASSERT_TRUE(answering) << answering.error();
    auto id = rig.open(test::key_login(stopping));
    ASSERT_TRUE(id) << id.error();
    for (const auto& session : {*answering, *id}) {
        rig.type(session, "echo rea''dy\n");
        ASSERT_TRUE(rig.watch.wait_output(session, "ready\r\n"));
    }

    auto serving = stopping.connection_processes();
    for (pid_t process : serving) ::kill(process, SIGSTOP);
    EXPECT_EQ(rig.watch.wait_closed(*id), "closed");
    for (pid_t process : serving) {
        ::kill(process, SIGKILL);
        ::kill(process, SIGCONT);
    }
    rig.type(*answering, "echo still''-here\n");
    EXPECT_TRUE(rig.watch.wait_output(*answering, "still-here\r\n")) << rig.watch.output(*answering);
    rig.fixture.sessions->disconnect(*answering);
    EXPECT_EQ(rig.watch.wait_closed(*answering), "disconnected");
}

}  // namespace
}  // namespace quorvane::ssh
