// An SFTP session counts toward its connection's inactivity rule like a shell does: moving
// requests keep the connection, a session left alone past the limit loses it.
#include <gtest/gtest.h>

#include <thread>

#include "sftp_rig.h"
#include "ssh/detail/connection.h"

namespace quorvane::sftp {
namespace {

class ShortInactivityLimit : public ::testing::Test {
protected:
    void TearDown() override { ssh::detail::set_liveness_limits_for_tests({}); }
};

TEST_F(ShortInactivityLimit, AnIdleSftpSessionLetsItsConnectionGoAndABusyOneKeepsIt) {
    // Keepalives go out and are answered all along: they must not count as use.
    ssh::detail::set_liveness_limits_for_tests({.keepalive_interval = std::chrono::milliseconds(200), .max_unanswered = 3});
    SftpRig rig;
    auto busy_ssh = rig.ssh();
    auto idle_ssh = rig.ssh();
    ASSERT_TRUE(busy_ssh && idle_ssh);
    auto busy = test::run_task(with_sftp_timeout("sftp setup", sftp_open_session(*busy_ssh)));
    auto idle = test::run_task(with_sftp_timeout("sftp setup", sftp_open_session(*idle_ssh)));
    ASSERT_TRUE(busy && idle);

    // Both sessions are up; from now on the limit is short.
    ssh::detail::set_liveness_limits_for_tests(
        {.keepalive_interval = std::chrono::milliseconds(200), .max_unanswered = 3, .inactivity = std::chrono::seconds(2)});
    // Well past the limit for the idle one; the busy one asks something every 200 ms.
    for (int i = 0; i < 15; ++i) {
        auto answered = test::run_task(busy->canonicalize("."));
        ASSERT_TRUE(answered) << answered.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    auto late = test::run_task(idle->canonicalize("."));
    ASSERT_FALSE(late);
    EXPECT_TRUE(late.error().starts_with("I/O: ")) << late.error();
    EXPECT_TRUE(test::run_task(busy->canonicalize(".")));
}

}  // namespace
}  // namespace quorvane::sftp
