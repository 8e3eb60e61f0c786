/*
 * Starts a private sshd and runs the system ssh client against it, checking that the fixture
 * accepts its own key and refuses another. Both tests build the same command line, and the second
 * swaps the key path in it before the run.
 */
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/sshd_fixture.h"

namespace quorvane::test {
namespace {

// With /dev/null as its config and IdentitiesOnly set, the client offers just the key named by -i,
// so an agent's keys can't change the result. BatchMode makes it fail instead of waiting at a
// prompt.
std::vector<std::string> ssh_command(const Sshd& sshd, const std::string& remote) {
    return {"/usr/bin/ssh", "-F", "/dev/null", "-p", std::to_string(sshd.port()), "-i", sshd.client_key().string(),
            "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o", "StrictHostKeyChecking=no",
            "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-l", sshd.user(), "127.0.0.1", remote};
}

TEST(SshdFixture, SystemClientLogsInWithTheAuthorizedKey) {
    TempHome home;
    Sshd sshd;
    auto r = run_program(ssh_command(sshd, "true"), "");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(SshdFixture, SystemClientWithAnotherKeyIsRefused) {
    TempHome home;
    Sshd sshd;
    auto other = home.root() / "other_key";
    ASSERT_EQ(run_program({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other.string()}, "").exit_code, 0);
    auto command = ssh_command(sshd, "true");
    // The key path is a whole argument of its own, so comparing complete strings finds it.
    for (auto& a : command)
        if (a == sshd.client_key().string()) a = other.string();
    auto r = run_program(command, "");
    EXPECT_NE(r.exit_code, 0);
}

}  // namespace
}  // namespace quorvane::test
