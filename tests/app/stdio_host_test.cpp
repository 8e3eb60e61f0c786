// The window-less host, run as the real program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "keys/known_hosts.h"
#include "support/build_paths.h"
#include "support/host_process.h"
#include "support/run_program.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

std::vector<std::string> run_stdio(const std::vector<std::string>& extra_args, const std::string& input) {
    std::vector<std::string> argv = {build::quorvane(), "--stdio"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    auto r = run_program(argv, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return split_lines(r.out);
}

TEST(StdioHost, InitialCwdIsTakenOnce) {
    TempHome home;
    auto lines = run_stdio({"--cwd", "/tmp/x"},
                           "{\"id\":1,\"cmd\":\"take_initial_cwd\",\"args\":{}}\n"
                           "{\"id\":2,\"cmd\":\"take_initial_cwd\",\"args\":{}}\n");
    EXPECT_EQ(lines, (std::vector<std::string>{R"({"id":1,"ok":"/tmp/x"})", R"({"id":2,"ok":null})"}));
}

TEST(StdioHost, UnknownCommandNamesTheNameAsSent) {
    TempHome home;
    auto lines = run_stdio({},
                           "{\"id\":3,\"cmd\":\"load_confiG\",\"args\":{}}\n"
                           "{\"id\":4,\"cmd\":\"take_initial_cwd \"}\n");
    EXPECT_EQ(lines, (std::vector<std::string>{R"({"id":3,"err":"Command load_confiG not found"})",
                                               R"({"id":4,"err":"Command take_initial_cwd  not found"})"}));
}

TEST(StdioHost, BadLinesAreAnsweredAndTheHostGoesOn) {
    TempHome home;
    auto lines = run_stdio({"--cwd=/srv"},
                           "not json\n"
                           "\n"
                           "[1,2]\n"
                           "{\"id\":\"a\",\"cmd\":7}\n"
                           "{\"id\":5,\"cmd\":\"take_initial_cwd\",\"args\":{\"extra\":1},\"window\":\"main\"}\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Json::parse(lines[0])["id"], nullptr);
    EXPECT_TRUE(Json::parse(lines[0]).contains("err"));
    EXPECT_TRUE(Json::parse(lines[1]).contains("err"));
    EXPECT_EQ(Json::parse(lines[2])["id"], "a");
    EXPECT_EQ(lines[3], R"({"id":5,"ok":"/srv"})");
}

// The JSON parser alone would take the NUL for the end of the line and run the request before it.
TEST(StdioHost, ALineWithBytesAfterANulIsRefused) {
    using namespace std::string_literals;
    TempHome home;
    auto lines = run_stdio({"--cwd=/srv"},
                           "{\"id\":1,\"cmd\":\"take_initial_cwd\"}\0 trailing garbage\n"
                           "{\"id\":2,\"cmd\":\"take_initial_cwd\"}\n"s);
    EXPECT_EQ(lines, (std::vector<std::string>{R"({"id":null,"err":"invalid request: NUL character at line 1 column 34"})",
                                               R"({"id":2,"ok":"/srv"})"}));
}

TEST(StdioHost, StoredFloatsComeBackInTheirNumberText) {
    TempHome home;
    run_stdio({}, R"({"id":1,"cmd":"save_projects","args":{"projects":[{"path":"/a","budgetUsd":1e15},)"
                  R"({"path":"/b","budgetUsd":0.00001},{"path":"/c","budgetUsd":1e-6}]}})"
                  "\n");
    run_stdio({}, R"({"id":2,"cmd":"save_settings","args":{"settings":{"minContrast":0.00001,"lineHeight":1e15}}})"
                  "\n");
    auto lines = run_stdio({}, R"({"id":3,"cmd":"load_config","args":{}})"
                               "\n");
    ASSERT_EQ(lines.size(), 1u);
    for (const char* part : {R"("lineHeight":1000000000000000.0,)", R"("minContrast":0.00001,)",
                             R"("projects":[{"path":"/a","coord":false,"budgetUsd":1000000000000000.0,"daemon":false},)"
                             R"({"path":"/b","coord":false,"budgetUsd":0.00001,"daemon":false},)"
                             R"({"path":"/c","coord":false,"budgetUsd":1e-6,"daemon":false}])"}) {
        EXPECT_NE(lines[0].find(part), std::string::npos) << part << "\n"
                                                          << lines[0];
    }
}

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A peer may write a whole request before it reads anything, while a shell floods: the host's
// output then stops in a full pipe, and its input must still be read.
TEST(StdioHost, InputIsReadWhileNobodyReadsTheOutput) {
    TempHome home;
    HostProcess host;
    Json a = host.call(1, "local_connect", {{"params", {{"shell", "/bin/sh"}}}});
    ASSERT_TRUE(a["ok"].is_string()) << a;
    const std::string id = a["ok"];
    host.type(2, id, "yes\r");
    ASSERT_TRUE(host.output_has(id, "y\r\ny\r\ny\r\n"));
    // Time for the flood to fill the unread pipe, so that the host is held writing it.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(host.write_unread(std::string(1 << 20, '\n'))) << "the host stopped reading its input";
    host.type(3, id, "\x03");
    host.end_session(4, id);
    EXPECT_EQ(host.quit(), 0);
}

TEST(StdioHost, DeepOrNonScalarRequestsAreAnsweredWithANullIdAndTheHostGoesOn) {
    TempHome home;
    const std::string deep_schedule =
        "{\"id\":4,\"cmd\":\"save_snippets\",\"args\":{\"snippets\":[{\"name\":\"n\","
        "\"body\":\"b\",\"schedule\":" +
        nested(100000) + "}]}}";
    auto lines = run_stdio({"--cwd=/srv"}, "{\"id\":" + nested(50000) +
                                               ",\"cmd\":\"take_initial_cwd\"}\n"
                                               "{\"id\":[1],\"cmd\":\"take_initial_cwd\"}\n"
                                               "{\"id\":{\"a\":1},\"cmd\":\"take_initial_cwd\"}\n" +
                                               deep_schedule +
                                               "\n"
                                               "{\"id\":5,\"cmd\":\"take_initial_cwd\",\"args\":{}}\n");
    const std::string not_scalar = R"({"id":null,"err":"invalid request: `id` must be a number, a string or null"})";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         R"({"id":null,"err":"invalid request: recursion limit exceeded at line 1 column 134"})",
                         not_scalar,
                         not_scalar,
                         R"({"id":null,"err":"invalid request: recursion limit exceeded at line 1 column 209"})",
                         R"({"id":5,"ok":"/srv"})",
                     }));
}

// An ended process may linger a moment before it is gone; the wait is only a hang guard.
bool gone_soon(pid_t pid) {
    for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(20ms);
    return ::kill(pid, 0) != 0;
}

bool something_listens_on(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool listening = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return listening;
}

// The pid the shell printed after `name` (the echo of the typed line holds a `$` there instead).
pid_t printed_pid(HostProcess& host, const std::string& session, const std::string& name) {
    pid_t pid = 0;
    host.until([&](const Json&) {
        const std::string out = host.output(session);
        for (auto p = out.find(name); p != std::string::npos && pid == 0; p = out.find(name, p + 1)) {
            const auto digits = p + name.size();
            if (std::isdigit(static_cast<unsigned char>(out[digits]))) pid = pid_t(std::stol(out.substr(digits)));
        }
        return pid != 0;
    });
    return pid;
}

TEST(StdioHostEnd, EndOfInputAnswersTheRunningCommandThenEndsTheShellAndExits) {
    TempHome home;
    auto r = run_program({build::quorvane(), "--stdio"},
                         "{\"id\":1,\"cmd\":\"local_connect\",\"args\":{\"params\":{}}}\n", 20s);
    ASSERT_EQ(r.exit_code, 0) << "the host did not end with its input: " << r.err;
    auto lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    // The shell's first output may be written before the answer that names it.
    auto answer = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return Json::parse(line).contains("id"); });
    ASSERT_NE(answer, lines.end()) << r.out;
    Json first = Json::parse(*answer);
    ASSERT_TRUE(first["ok"].is_string()) << first;
    EXPECT_EQ(Json::parse(lines.back()), (Json{{"event", "ssh-closed"},
                                               {"window", "main"},
                                               {"payload", {{"sessionId", first["ok"]}, {"reason", "disconnected"}}}}));
}

TEST(StdioHostEnd, EndOfInputLeavesNoShellOrChildOfItBehind) {
    TempHome home;
    HostProcess host;
    Json a = host.call(1, "local_connect", {{"params", {{"shell", "/bin/sh"}, {"startup", "sleep 9971 & echo PID=$$ SLEEP=$!"}}}});
    ASSERT_TRUE(a["ok"].is_string()) << a;
    const std::string id = a["ok"];
    const pid_t shell = printed_pid(host, id, "PID=");
    const pid_t sleeper = printed_pid(host, id, "SLEEP=");
    ASSERT_GT(shell, 0);
    ASSERT_GT(sleeper, 0);
    // A second shell is still being opened when the input ends: it is answered and ended too.
    host.send(2, "local_connect", {{"params", {{"shell", "/bin/sh"}}}});
    EXPECT_EQ(host.quit(), 0) << "the host did not end with its input";
    EXPECT_TRUE(gone_soon(shell)) << "the shell outlived the host";
    EXPECT_TRUE(gone_soon(sleeper)) << "the shell's child outlived the host";
}

TEST(StdioHostEnd, EndOfInputEndsAnSshSessionAndItsForward) {
    TempHome home;
    Sshd sshd;
    auto fingerprint = run_program({"/usr/bin/ssh-keygen", "-lf", sshd.host_key().string() + ".pub"}, "");
    std::istringstream fields(fingerprint.out);
    std::string bits, sha;
    fields >> bits >> sha;
    ASSERT_TRUE(keys::known_hosts_append("127.0.0.1", std::uint16_t(sshd.port()), "ssh-ed25519", sha));
    const int local = free_loopback_port();
    HostProcess host;
    Json a = host.call(1, "ssh_connect",
                       {{"params", {{"host", "127.0.0.1"}, {"port", sshd.port()}, {"user", sshd.user()}, {"auth", "key"}, {"keyPath", sshd.client_key().string()}, {"forwards", {{{"localPort", local}, {"remoteHost", "127.0.0.1"}, {"remotePort", 9}}}}}}});
    ASSERT_TRUE(a["ok"].is_string()) << a;
    ASSERT_TRUE(host.output_has(a["ok"], "[forward] localhost:" + std::to_string(local)));
    ASSERT_TRUE(something_listens_on(local));
    EXPECT_EQ(host.quit(), 0) << "the host did not end with its input";
    EXPECT_FALSE(something_listens_on(local));
}

}  // namespace
}  // namespace quorvane::test
