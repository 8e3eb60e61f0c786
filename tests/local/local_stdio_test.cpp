// Local shells through the real program's window-less host, driven line by line.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "procs/procs.h"
#include "support/host_process.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// Opens a local session; its id, or "" with a failure when it did not open.
std::string connect(HostProcess& host, int id, Json params) {
    // The id pairs the answer with its request, so a test uses a new one for each call to the same
    // host.
    Json a = host.call(id, "local_connect", {{"params", std::move(params)}});
    EXPECT_TRUE(a["ok"].is_string()) << a;
    return a["ok"].is_string() ? a["ok"].get<std::string>() : "";
}

// Zombies are left out: a killed process that its parent has not yet collected is still in the
// table but no longer runs. The table covers the whole machine, so a caller that cares whose
// processes these are must narrow the result.
std::vector<procs::ProcessInfo> living_named(const std::string& name) {
    std::vector<procs::ProcessInfo> out;
    for (auto& p : procs::read_process_table()) {
        if (p.name == name && p.state != 'Z') out.push_back(p);
    }
    return out;
}

// exec and chdir would stop at the NUL: "/bin/sh\0-c" would start /bin/sh.
TEST(LocalStdio, AShellOrFolderHoldingNulOpensNothing) {
    TempHome home;
    HostProcess host;
    // The explicit length makes a string of one NUL; from the literal alone it would be empty, and
    // both cases below would be valid paths.
    const std::string nul("\0", 1);
    const Json cases[] = {{{"shell", "/bin/sh" + nul + "-c"}}, {{"shell", "/bin/sh"}, {"cwd", "/tmp" + nul + "x"}}};
    int id = 1;
    for (const auto& params : cases) {
        SCOPED_TRACE(params.dump());
        EXPECT_EQ(host.call(id++, "local_connect", {{"params", params}})["err"],
                  "invalid args `params` for command `local_connect`: a path may not hold a NUL character");
    }
    EXPECT_EQ(host.quit(), 0);
    // Checked after the host has quit, when no more output can come. Answers carry no "event",
    // hence the default. Any "ssh-data" line would mean that a shell had started after all.
    for (const auto& line : host.lines()) EXPECT_NE(line.value("event", ""), "ssh-data") << line;
}

TEST(LocalStdio, BashStartsInHomeWithItsEnvironmentAndReportsItsFolder) {
    TempHome home;
    HostProcess host;
    // A starting folder that does not exist does not fail the connect; the shell starts in the
    // home folder instead.
    auto id = connect(host, 1, {{"shell", "/bin/bash"}, {"cwd", "/nonexistent"}});
    host.type(2, id, "pwd\r");
    EXPECT_TRUE(host.output_has(id, home.home().string() + "\r\n"));
    host.type(3, id, "echo $TERM $QUORVANE_SESSION\r");
    // The terminal echoes the typed line with the variable names still in it, so this text can
    // come only from the shell's own answer.
    EXPECT_TRUE(host.output_has(id, "xterm-256color " + id + "\r\n"));
    host.type(4, id, "cd /tmp\r");
    // The folder is reported inside the shell's output as an OSC 7 escape sequence holding a file
    // URL, so changing directory is enough to trigger it.
    EXPECT_TRUE(host.output_has(id, "\x1b]7;file:///tmp\x1b\\"));
    host.type(5, id, "stty size\r");
    // A session opened without a size gets 80 columns and 24 rows. stty prints rows first, which
    // is why 120 columns by 40 rows appears as "40 120" further down.
    EXPECT_TRUE(host.output_has(id, "24 80\r\n"));
    host.send(6, "ssh_resize", {{"sessionId", id}, {"cols", 120}, {"rows", 40}});
    // Waiting for the answer keeps the next stty from being typed before the resize has been
    // handled.
    EXPECT_EQ(host.answer(6)["ok"], nullptr);
    host.type(7, id, "stty size\r");
    EXPECT_TRUE(host.output_has(id, "40 120\r\n"));
    host.type(8, id, "exit\r");
    Json closed = host.closed(id);
    EXPECT_EQ(closed["payload"], (Json{{"sessionId", id}, {"reason", "eof"}}));
    // "ssh-closed" goes out just before the session leaves the registry, so a send racing it may
    // still be taken; the registry must let go of it at once after.
    Json last;
    // Up to 51 tries with 20 ms between them allow about a second. The loop ends at the first
    // error, and the check after it fails if the session was still taking input on the last try.
    for (int i = 9; i < 60; ++i) {
        host.send(i, "ssh_send", {{"sessionId", id}, {"b64", "eA=="}});
        last = host.answer(i);
        if (last.contains("err")) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(last["err"], "no such session");
    EXPECT_EQ(host.quit(), 0) << "the host did not end with its input";
}

TEST(LocalStdio, AFirstSizeBeyondSixteenBitsIsClampedNotCut) {
    TempHome home;
    HostProcess host;
    struct Case {
        int cols, rows;
        const char* want;
    };
    // The kernel keeps a terminal's size in 16-bit fields. Cutting 65536 and 70000 to 16 bits
    // would give 0 and 4464; clamping gives 65535 for both. The first case shows that the largest
    // value that fits passes unchanged.
    const Case cases[] = {{65535, 65535, "SIZE=65535 65535\r\n"}, {65536, 70000, "SIZE=65535 65535\r\n"}};
    int call = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cols);
        auto id = connect(host, call++, {{"shell", "/bin/sh"}, {"cwd", "/"}, {"cols", c.cols}, {"rows", c.rows}});
        // The echoed command holds "$(stty size)" and not the numbers, so a match has to come from
        // the shell.
        host.type(call++, id, "echo SIZE=$(stty size)\r");
        EXPECT_TRUE(host.output_has(id, c.want)) << host.output(id);
        host.end_session(call++, id);
    }
    EXPECT_EQ(host.quit(), 0);
}

TEST(LocalStdio, DisconnectEndsTheWholeTree) {
    TempHome home;
    HostProcess host;
    // The first sleep is a direct child of the shell. The second is started by a subshell that
    // exits at once, so it loses its parent, and ending just the shell's children would miss it.
    auto id = connect(host, 1, {{"shell", "/bin/sh"}, {"startup", "sleep 999 & (sleep 998 &); echo started"}});
    EXPECT_TRUE(host.output_has(id, "started"));
    // The word can show up before both sleeps are running, as a new child still bears the shell's
    // name until it starts its program. Disconnecting too early would leave nothing to prove.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (living_named("sleep").size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    host.send(2, "ssh_disconnect", {{"sessionId", id}});
    EXPECT_EQ(host.answer(2)["ok"], nullptr);
    Json closed = host.closed(id);
    EXPECT_EQ(closed["payload"]["reason"], "disconnected");
    // A killed process lingers for a moment before it is gone; the wait is only a hang guard.
    auto ours_left = [] {
        std::string left;
        for (auto& p : living_named("sleep")) {
            // The arguments in this file each end in a NUL, so "sleep" and "999" make 6 + 4 = 10
            // bytes. Comparing the whole text ignores other sleeps on the machine, and a process
            // that has just gone reads as empty and matches nothing.
            std::ifstream cmd("/proc/" + std::to_string(p.pid) + "/cmdline");
            std::string text((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
            if (text == std::string("sleep\0"
                                    "999\0",
                                    10) ||
                text == std::string("sleep\0"
                                    "998\0",
                                    10)) left += text;
        }
        return left;
    };
    // A fresh limit, since the first wait may have used up most of the earlier one.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!ours_left().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ours_left(), "");
    EXPECT_EQ(host.quit(), 0) << "the host did not end with its input";
}

TEST(LocalStdio, AMissingProgramFailsAtOnce) {
    TempHome home;
    HostProcess host;
    host.send(1, "local_connect", {{"params", {{"shell", "/nonexistent"}}}});
    // A program that cannot be started is reported in the answer to the connect itself, so no
    // session exists that would have to be closed.
    EXPECT_EQ(host.answer(1)["err"], "spawn '/nonexistent' failed: No such file or directory (os error 2)");
    host.send(2, "local_connect", {{"params", {{"cols", -1}}}});
    // A negative size is turned down while the arguments are read, before any shell starts. Only
    // the start of the message is compared, which leaves its details free to change.
    EXPECT_TRUE(host.answer(2)["err"].get<std::string>().starts_with("invalid args `params` for command `local_connect`"));
    EXPECT_EQ(host.quit(), 0) << "the host did not end with its input";
}

}  // namespace
}  // namespace quorvane::test
