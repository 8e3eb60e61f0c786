#include "support/host_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/stdio_exchange.h"
#include "util/base64.h"

extern char** environ;

namespace quorvane::test {

HostProcess::HostProcess(const std::string& binary) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {binary.c_str(), "--stdio", nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
}

HostProcess::~HostProcess() {
    if (pid_ > 0) {
        ::close(to_);
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    ::close(from_);
}

void HostProcess::send(int id, const std::string& cmd, Json args) {
    std::string line = Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}}.dump() + "\n";
    ASSERT_EQ(::write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
}

Json HostProcess::until(const std::function<bool(const Json&)>& want, std::chrono::milliseconds guard) {
    // Lines already read first, so a test may look for an event that came before it asked.
    for (const auto& line : lines_) {
        if (want(line)) return line;
    }
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t nl;
        while ((nl = pending_.find('\n')) != std::string::npos) {
            Json line = Json::parse(pending_.substr(0, nl));
            pending_.erase(0, nl + 1);
            lines_.push_back(line);
            if (want(line)) return line;
        }
        pollfd p{from_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buffer[65536];
        ssize_t n = ::read(from_, buffer, sizeof buffer);
        if (n <= 0) break;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
    return nullptr;
}

Json HostProcess::answer(int id, std::chrono::milliseconds guard) {
    return until([id](const Json& l) { return l.contains("id") && l["id"] == id; }, guard);
}

Json HostProcess::call(int id, const std::string& cmd, Json args, std::chrono::milliseconds guard) {
    send(id, cmd, std::move(args));
    return answer(id, guard);
}

std::string HostProcess::output(const std::string& session) const {
    std::string out;
    for (const auto& line : lines_) {
        if (line.value("event", "") == "ssh-data" && line["payload"]["sessionId"] == session) {
            out += *util::base64_decode(line["payload"]["b64"].get<std::string>());
        }
    }
    return out;
}

bool HostProcess::output_has(const std::string& session, const std::string& text) {
    std::string seen;
    until([&](const Json& l) {
        if (l.value("event", "") == "ssh-data" && l["payload"]["sessionId"] == session) {
            seen += *util::base64_decode(l["payload"]["b64"].get<std::string>());
        }
        return seen.find(text) != std::string::npos;
    });
    const bool found = seen.find(text) != std::string::npos;
    if (!found) ADD_FAILURE() << "no \"" << text << "\" in the output: " << seen;
    return found;
}

Json HostProcess::closed(const std::string& session, std::chrono::milliseconds guard) {
    return until(
        [&](const Json& l) { return l.value("event", "") == "ssh-closed" && l["payload"]["sessionId"] == session; },
        guard);
}

void HostProcess::type(int id, const std::string& session, const std::string& text) {
    EXPECT_EQ(call(id, "ssh_send", {{"sessionId", session}, {"b64", util::base64_encode(text)}})["ok"], nullptr);
}

int HostProcess::quit() {
    ::close(to_);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 400 && (ended = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i) std::this_thread::sleep_for(50ms);
    if (ended == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void HostProcess::end_session(int id, const std::string& session) {
    EXPECT_EQ(call(id, "ssh_disconnect", {{"sessionId", session}})["ok"], nullptr);
    EXPECT_FALSE(closed(session).is_null());
}

void save_use_daemon(bool on) {
    auto lines = stdio_exchange({request(1, "save_settings", {{"settings", {{"useDaemon", on}}}})});
    ASSERT_EQ(answer_for(lines, 1)["ok"], nullptr);
}

}  // namespace quorvane::test
