// The 10-second request limit in real time: a server that never answers INIT, and one whose
// process is stopped while another connection goes on working.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "fake_sftp_server.h"
#include "run_task.h"
#include "sftp/sftp.h"
#include "ssh/shell_rig.h"
#include "support/sshd_fixture.h"

namespace quorvane::sftp {
namespace {

using test::run_task;

// Lets SFTP requests run into their time limit and checks the error that comes back. The first
// test uses a fake server; the second opens two connections to one real sshd, stops the processes
// behind one with signals, and asks both for a path, the silent one first.
TEST(SftpSlow, ServerThatNeverAnswersInitTimesOut) {
    test::FakeSftpServer server({.answer_init = false});
    auto session = run_task(detail::start_session(server.engine()));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), "sftp init failed: Timeout");
}

// Walks the process tree with a list of pids still to visit; the roots are part of the result.
std::vector<pid_t> with_descendants(std::vector<pid_t> roots) {
    std::vector<pid_t> all;
    while (!roots.empty()) {
        auto pid = roots.back();
        roots.pop_back();
        all.push_back(pid);
        for (auto child : test::children_of(pid)) roots.push_back(child);
    }
    return all;
}

TEST(SftpSlow, StoppedServerTimesOutWhileAnotherConnectionWorks) {
    test::TempHome home;
    test::Sshd sshd;
    test::trust_sshd(sshd);
    auto open = [&]() -> boost::asio::awaitable<std::expected<std::pair<ssh::SshConnection, SftpClient>, std::string>> {
        auto ssh = co_await ssh::ssh_connect_with_timeout(test::key_login(sshd));
        if (!ssh) co_return std::unexpected(ssh.error());
        auto client = co_await sftp_open_session(*ssh);
        if (!client) co_return std::unexpected(client.error());
        // The connection is moved out together with the client that was opened on it.
        co_return std::pair{std::move(*ssh), std::move(*client)};
    };
    auto stopped = run_task(open());
    ASSERT_TRUE(stopped) << stopped.error();
    // Every process serving the first connection, found before the second one exists.
    const auto first = with_descendants(test::children_of(sshd.pid()));
    auto working = run_task(open());
    ASSERT_TRUE(working) << working.error();

    // Stopped processes keep their sockets open, so the client meets silence rather than a closed
    // connection.
    for (auto pid : first) ::kill(pid, SIGSTOP);
    auto silent = run_task(stopped->second.canonicalize("."));
    auto answered = run_task(working->second.canonicalize("."));
    // Woken before the first ASSERT, which could otherwise leave the test with the processes still
    // stopped.
    for (auto pid : first) ::kill(pid, SIGCONT);

    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), "Timeout");
    EXPECT_TRUE(answered) << answered.error();
}

}  // namespace
}  // namespace quorvane::sftp
