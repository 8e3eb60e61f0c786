// Process-tree kill against real process trees.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "local/pty.h"
#include "procs/procs.h"

namespace quorvane::procs {
namespace {

using namespace std::chrono_literals;

bool alive(const ProcessInfo& p) { return p.state != 'Z' && p.state != 'X'; }

std::vector<ProcessInfo> living(auto&& keep) {
    std::vector<ProcessInfo> out;
    for (auto& p : read_process_table()) {
        if (alive(p) && keep(p)) out.push_back(p);
    }
    return out;
}

// Polls until `done` holds; the deadline only keeps a broken case from hanging the suite.
bool eventually(auto&& done) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The master end is kept: dropping it would hang the terminal up and end the session by itself.
struct Session {
    local::UniqueFd master;
    local::Child shell;
};

Session start_session(const std::string& script) {
    auto terminal = local::open_pty({});
    EXPECT_TRUE(terminal);
    auto child = local::spawn(std::move(terminal->slave),
                              local::Command{"/bin/sh", {"-c", script}, {"PATH=/usr/bin:/bin"}, std::nullopt});
    EXPECT_TRUE(child) << child.error();
    return {std::move(terminal->master), std::move(*child)};
}

TEST(KillTree, EndsTheSessionAlsoWhatWasReParentedAway) {
    // The subshell exits at once, so its sleep is re-parented and is no longer below the shell.
    auto [master, shell] = start_session("sleep 999 & (sleep 998 &); sleep 997");
    pid_t sid = shell.pid();
    auto in_session = [sid](const ProcessInfo& p) { return p.session == sid; };
    ASSERT_TRUE(eventually([&] { return living([&](auto& p) { return in_session(p) && p.name == "sleep"; }).size() == 3; }));
    auto orphan = living([&](auto& p) { return in_session(p) && p.ppid != sid && p.pid != sid; });
    EXPECT_FALSE(orphan.empty()) << "the subshell's sleep should have a new parent";

    kill_process_tree(sid);
    shell.wait();
    EXPECT_TRUE(eventually([&] { return living(in_session).empty(); }));
}

TEST(KillTree, ARootInOurOwnSessionTakesOnlyItsDescendants) {
    auto spawn_in_our_session = [](std::vector<const char*> argv) {
        pid_t pid = 0;
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ), 0);
        return pid;
    };
    pid_t root = spawn_in_our_session({"/bin/sh", "-c", "sleep 996 & wait"});
    pid_t sibling = spawn_in_our_session({"/bin/sleep", "995"});
    auto below_root = [root] { return descendants(read_process_table(), root); };
    ASSERT_TRUE(eventually([&] { return below_root().size() == 1; }));
    pid_t grandchild = below_root().front();

    kill_process_tree(root);
    int status = 0;
    ASSERT_EQ(::waitpid(root, &status, 0), root);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(eventually([&] { return living([&](auto& p) { return p.pid == grandchild; }).empty(); }));
    EXPECT_EQ(::kill(sibling, 0), 0) << "a process of our session outside the tree was hit";

    ::kill(sibling, SIGKILL);
    ::waitpid(sibling, nullptr, 0);
}

TEST(KillTree, ATreeThatKeepsForkingIsCaughtWhole) {
    auto [master, shell] = start_session("while :; do sleep 100 & done");
    pid_t sid = shell.pid();
    auto in_session = [sid](const ProcessInfo& p) { return p.session == sid; };
    ASSERT_TRUE(eventually([&] { return living(in_session).size() > 20; }));

    kill_process_tree(sid);
    shell.wait();
    EXPECT_TRUE(eventually([&] { return living(in_session).empty(); }));
}

TEST(KillTree, PidsThatNameGroupsOrInitAreRefused) {
    // kill(2) reads 0 and -1 as "every process we may signal"; none of them may be reached.
    for (pid_t root : {0, 1, -1}) kill_process_tree(root);
    SUCCEED();  // still running
}

}  // namespace
}  // namespace quorvane::procs
