// Reading /proc/<pid>/stat, whose name field may hold anything.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "procs/procs.h"

namespace quorvane::procs {
namespace {

// Checks process reading on two kinds of input: fixed stat lines and a hand-built table with known
// answers, and live processes. Two of the live tests fork a shell into a process group of its own,
// poll until it has reached the expected state, compare, then kill the group and reap the shell
// before asking about the ended pid. This string completes the stat cases with the fields that
// follow the session; its 144136 is field 22 of the line, the start time.
constexpr const char* tail = " 0 -1 4194560 97 0 0 0 0 0 0 0 20 0 1 0 144136 3133440 365";

TEST(ProcessTable, StatFieldsAreReadAfterTheLastParenthesis) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> process_name;
        pid_t ppid = 0, pgrp = 0, session = 0;
    };
    // The name runs from the first opening to the last closing parenthesis, so (a) b (c) yields
    // "a) b (c". An empty name is still a valid line, unlike a missing one; nullopt marks text
    // that must be rejected as a whole.
    const Case cases[] = {
        {"plain", std::string("18632 (cat) R 18628 18629 11991") + tail, "cat", 18628, 18629, 11991},
        {"spaces and parentheses", std::string("18632 (a) b (c) S 5 6 7") + tail, "a) b (c", 5, 6, 7},
        {"empty name", std::string("18632 () S 5 6 7") + tail, "", 5, 6, 7},
        {"line end", std::string("18632 (x) S 5 6 7") + tail + "\n", "x", 5, 6, 7},
        {"too few fields", "18632 (cat) R 18628 18629 11991 0", std::nullopt},
        {"no name", std::string("18632 cat R 18628 18629 11991") + tail, std::nullopt},
        {"bad pid", std::string("x18632 (cat) R 18628 18629 11991") + tail, std::nullopt},
        {"bad parent", std::string("18632 (cat) R 1862x 18629 11991") + tail, std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = parse_stat(c.text);
        // A mismatch has to end the test here, since the lines below dereference both optionals.
        ASSERT_EQ(info.has_value(), c.process_name.has_value());
        if (!info) continue;
        EXPECT_EQ(info->pid, 18632);
        EXPECT_EQ(info->name, *c.process_name);
        EXPECT_EQ(info->ppid, c.ppid);
        EXPECT_EQ(info->pgrp, c.pgrp);
        EXPECT_EQ(info->session, c.session);
        EXPECT_EQ(info->start_ticks, 144136u);
    }
}

TEST(ProcessTable, TheTableHoldsThisProcessWithItsParent) {
    auto table = read_process_table();
    auto self = std::find_if(table.begin(), table.end(), [](const ProcessInfo& p) { return p.pid == ::getpid(); });
    ASSERT_NE(self, table.end());
    EXPECT_EQ(self->ppid, ::getppid());
    EXPECT_EQ(self->session, ::getsid(0));
}

TEST(ProcessTable, DescendantsFollowParentLinksToAnyDepth) {
    std::vector<ProcessInfo> table = {
        {.pid = 10, .ppid = 1},
        {.pid = 11, .ppid = 10},
        {.pid = 12, .ppid = 11},
        {.pid = 13, .ppid = 10},
        {.pid = 20, .ppid = 1},
        {.pid = 21, .ppid = 20},
    };
    // Pids 11 and 13 name 10 as their parent and 12 hangs below 11, while 20 and 21 are another
    // branch. Sorting frees the comparison from the order in which they are found.
    auto found = descendants(table, 10);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<pid_t>{11, 12, 13}));
    // A leaf and a pid that is not in the table both give an empty list.
    EXPECT_TRUE(descendants(table, 12).empty());
    EXPECT_TRUE(descendants(table, 99).empty());
}

TEST(ProcessTable, ASubtreeHoldsTheProcessesBelowItsRootAndNoOthers) {
    // The trailing "; :" in the script keeps the shell from replacing itself with the last sleep,
    // which would leave one sleep below child instead of two.
    pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);  // so that its sleeps end with it
        ::execl("/bin/sh", "sh", "-c", "sleep 30 & sleep 30; :", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Gives -1 when the subtree cannot be read, so that this is not taken for zero sleeps. A
    // process the shell has forked keeps the shell's name until its own exec, so matching on
    // "sleep" also waits for that.
    auto sleeps_below = [child] {
        auto tree = read_process_subtree(child);
        return tree ? std::count_if(tree->begin(), tree->end(),
                                    [child](const ProcessInfo& p) { return p.name == "sleep" && p.ppid == child; })
                    : -1;
    };
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         sleeps_below() != 2 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sleeps_below(), 2);
    auto ours = read_process_subtree(::getpid());
    ASSERT_TRUE(ours);
    EXPECT_EQ(std::count_if(ours->begin(), ours->end(), [child](const ProcessInfo& p) { return p.pid == child; }), 1)
        << "the child is in our own tree";
    EXPECT_EQ(std::count_if(ours->begin(), ours->end(), [](const ProcessInfo& p) { return p.pid == ::getpid(); }), 0)
        << "the root is left out";
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has reaped the shell, so its pid is gone; the result is then no tree at all, not a
    // tree without members.
    EXPECT_FALSE(read_process_subtree(child)) << "an ended process";
}

TEST(ProcessTable, ACommandLineIsReadUpToTheLimitInWholeArguments) {
    using namespace std::string_literals;
    pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);  // so that its sleep ends with it
        ::execl("/bin/sh", "sh", "-c", "sleep 30; :", "name", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Each argument ends in a NUL, and the s suffix keeps the text past the first one: 3 + 3 + 12
    // + 5 = 23 bytes.
    const std::string full = "sh\0-c\0sleep 30; :\0name\0"s;
    // Until the child has run exec, its command line is ours.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         read_command_line(child, 4096) != full && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_command_line(child, 4096), full);
    EXPECT_EQ(read_command_line(child, full.size()), full);
    // At 22 bytes the NUL that closes "name" is out of reach, so 18 bytes remain.
    EXPECT_EQ(read_command_line(child, full.size() - 1), "sh\0-c\0sleep 30; :\0"s) << "the cut argument is left out";
    // Two bytes hold "sh" but not its NUL, so no argument is whole.
    EXPECT_EQ(read_command_line(child, 2), "");
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(read_command_line(child, 4096), "") << "an ended process";
}

}  // namespace
}  // namespace quorvane::procs
