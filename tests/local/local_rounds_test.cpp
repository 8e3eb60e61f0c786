// Many local shells opened and closed one after another on one host: nothing it took stays behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "support/host_process.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// What each open descriptor is, without the numbers that differ between runs ("pipe", "/dev/pts").
std::multiset<std::string> descriptor_kinds(pid_t pid) {
    static const std::regex numbered(R"(^(pipe|socket):\[\d+\]$|^(/dev/pts)/\d+$)");
    std::multiset<std::string> kinds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error) continue;  // closed since the listing: a short-lived one, such as the sanitizers' probe pipe
        std::smatch m;
        if (std::regex_match(target, m, numbered)) target = m[1].matched ? m[1].str() : m[2].str();
        kinds.insert(target);
    }
    return kinds;
}

std::size_t thread_count(pid_t pid) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) ++n;
    return n;
}

// What is open now and was not at the start, less the event loop's own descriptors, which it makes
// once, at its first timer or socket, and keeps.
std::multiset<std::string> left_open(pid_t pid, const std::multiset<std::string>& at_start) {
    auto now = descriptor_kinds(pid);
    for (const auto& kind : at_start) {
        if (auto it = now.find(kind); it != now.end()) now.erase(it);
    }
    for (const char* loop : {"anon_inode:[eventpoll]", "anon_inode:[eventfd]", "anon_inode:[timerfd]"}) {
        if (auto it = now.find(loop); it != now.end()) now.erase(it);
    }
    return now;
}

std::string listed(const std::multiset<std::string>& kinds) {
    std::string text;
    for (const auto& kind : kinds) text += kind + " ";
    return text;
}

// Opens a shell, waits for the echo of what it was given, and closes it.
void one_round(HostProcess& host, int& request, int round) {
    Json opened = host.call(request++, "local_connect", {{"params", {{"shell", "/bin/sh"}}}});
    ASSERT_TRUE(opened["ok"].is_string()) << opened;
    const std::string id = opened["ok"];
    // The echoed command line holds the sum's terms, only the shell's answer holds the sum.
    host.type(request++, id, "echo $((" + std::to_string(round) + "+1000))\r");
    ASSERT_TRUE(host.output_has(id, std::to_string(round + 1000) + "\r\n"));
    host.end_session(request++, id);
}

TEST(LocalRounds, TwoHundredShellsOpenedWrittenAndClosedLeaveNothingBehind) {
    TempHome home;
    HostProcess host;
    int request = 1;
    // The host is ready once it has answered.
    ASSERT_TRUE(host.call(request++, "local_home")["ok"].is_string());
    const auto descriptors_at_start = descriptor_kinds(host.pid());
    const auto threads_at_start = thread_count(host.pid());

    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(one_round(host, request, round));
    }

    // A shell's threads are joined just after its "ssh-closed"; the wait is only a hang guard. What is
    // judged is the look that settled, not a later one that may catch a descriptor open for a moment.
    std::multiset<std::string> left;
    std::size_t threads = 0;
    for (auto end = std::chrono::steady_clock::now() + 10s;;) {
        left = left_open(host.pid(), descriptors_at_start);
        threads = thread_count(host.pid());
        if ((left.empty() && threads <= threads_at_start) || std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(listed(left), "") << "descriptors left open";
    // At most as many: an idle thread of the web engine's library ends by itself some seconds after start.
    EXPECT_LE(threads, threads_at_start) << "threads left running";
    EXPECT_EQ(host.quit(), 0);
}

}  // namespace
}  // namespace quorvane::test
