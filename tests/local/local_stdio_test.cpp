// Local shells through the real program's window-less host, driven line by line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "procs/procs.h"
#include "support/temp_home.h"
#include "util/base64.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// `quorvane --stdio` with a pipe each way, so a test can answer what it reads.
class Host {
public:
    Host() {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const char* argv[] = {QUORVANE_BINARY, "--stdio", nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, QUORVANE_BINARY, &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Host() {
        ::close(to_);
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ADD_FAILURE() << "host did not end";
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        ::close(from_);
    }

    void send(int id, const std::string& cmd, Json args) {
        std::string line = Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}}.dump() + "\n";
        ASSERT_EQ(::write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    // The next line that satisfies `want`; every line read is kept. Null after the hang guard.
    Json until(auto&& want) {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t nl;
            while ((nl = pending_.find('\n')) != std::string::npos) {
                Json line = Json::parse(pending_.substr(0, nl));
                pending_.erase(0, nl + 1);
                if (line.value("event", "") == "ssh-data") {
                    output_ += *util::base64_decode(line["payload"]["b64"].get<std::string>());
                }
                if (want(line)) return line;
            }
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char buffer[65536];
            ssize_t n = ::read(from_, buffer, sizeof buffer);
            if (n <= 0) break;
            pending_.append(buffer, n);
        }
        ADD_FAILURE() << "no such line; output so far: " << output_;
        return nullptr;
    }
    Json answer(int id) {
        return until([id](const Json& l) { return l.contains("id") && l["id"] == id; });
    }
    // Waits until the shell's output holds `text`.
    bool output_has(const std::string& text) {
        until([&](const Json&) { return output_.find(text) != std::string::npos; });
        return output_.find(text) != std::string::npos;
    }
    Json closed() {
        return until([](const Json& l) { return l.value("event", "") == "ssh-closed"; });
    }
    void type(int id, const std::string& session, const std::string& text) {
        send(id, "ssh_send", {{"sessionId", session}, {"b64", util::base64_encode(text)}});
        EXPECT_EQ(answer(id)["ok"], nullptr);
    }
    std::string connect(int id, Json params) {
        send(id, "local_connect", {{"params", std::move(params)}});
        Json a = answer(id);
        EXPECT_TRUE(a["ok"].is_string()) << a;
        return a["ok"].is_string() ? a["ok"].get<std::string>() : "";
    }
    std::string output_;

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string pending_;
};

std::vector<procs::ProcessInfo> living_named(const std::string& name) {
    std::vector<procs::ProcessInfo> out;
    for (auto& p : procs::read_process_table()) {
        if (p.name == name && p.state != 'Z') out.push_back(p);
    }
    return out;
}

TEST(LocalStdio, BashStartsInHomeWithItsEnvironmentAndReportsItsFolder) {
    TempHome home;
    Host host;
    auto id = host.connect(1, {{"shell", "/bin/bash"}, {"cwd", "/nonexistent"}});
    host.type(2, id, "pwd\r");
    EXPECT_TRUE(host.output_has(home.home().string() + "\r\n"));
    host.type(3, id, "echo $TERM $QUORVANE_SESSION\r");
    EXPECT_TRUE(host.output_has("xterm-256color " + id + "\r\n"));
    host.type(4, id, "cd /tmp\r");
    EXPECT_TRUE(host.output_has("\x1b]7;file:///tmp\x1b\\"));
    host.type(5, id, "stty size\r");
    EXPECT_TRUE(host.output_has("24 80\r\n"));
    host.send(6, "ssh_resize", {{"sessionId", id}, {"cols", 120}, {"rows", 40}});
    EXPECT_EQ(host.answer(6)["ok"], nullptr);
    host.type(7, id, "stty size\r");
    EXPECT_TRUE(host.output_has("40 120\r\n"));
    host.type(8, id, "exit\r");
    Json closed = host.closed();
    EXPECT_EQ(closed["payload"], (Json{{"sessionId", id}, {"reason", "eof"}}));
    // "ssh-closed" goes out just before the session leaves the registry, so a send racing it may
    // still be taken; the registry must let go of it at once after.
    Json last;
    for (int i = 9; i < 60; ++i) {
        host.send(i, "ssh_send", {{"sessionId", id}, {"b64", "eA=="}});
        last = host.answer(i);
        if (last.contains("err")) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(last["err"], "no such session");
}

TEST(LocalStdio, DisconnectEndsTheWholeTree) {
    TempHome home;
    Host host;
    auto id = host.connect(1, {{"shell", "/bin/sh"}, {"startup", "sleep 999 & (sleep 998 &); echo started"}});
    EXPECT_TRUE(host.output_has("started"));
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (living_named("sleep").size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    host.send(2, "ssh_disconnect", {{"sessionId", id}});
    EXPECT_EQ(host.answer(2)["ok"], nullptr);
    Json closed = host.closed();
    EXPECT_EQ(closed["payload"]["reason"], "disconnected");
    // A killed process lingers for a moment before it is gone; the wait is only a hang guard.
    auto ours_left = [] {
        std::string left;
        for (auto& p : living_named("sleep")) {
            std::ifstream cmd("/proc/" + std::to_string(p.pid) + "/cmdline");
            std::string text((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
            if (text == std::string("sleep\0" "999\0", 10) || text == std::string("sleep\0" "998\0", 10)) left += text;
        }
        return left;
    };
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!ours_left().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ours_left(), "");
}

TEST(LocalStdio, AMissingProgramFailsAtOnce) {
    TempHome home;
    Host host;
    host.send(1, "local_connect", {{"params", {{"shell", "/nonexistent"}}}});
    EXPECT_EQ(host.answer(1)["err"], "spawn '/nonexistent' failed: No such file or directory (os error 2)");
    host.send(2, "local_connect", {{"params", {{"cols", -1}}}});
    EXPECT_TRUE(host.answer(2)["err"].get<std::string>().starts_with("invalid args `params` for command `local_connect`"));
}

}  // namespace
}  // namespace quorvane::test
