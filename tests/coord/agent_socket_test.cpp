// The agent socket of the real program, reached by the agents' client and by raw clients.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "support/build_paths.h"
#include "support/host_process.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "util/unique_fd.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Points this test's hosts and clients at a socket of its own, as a user would with the variable.
class AgentSocketEnv {
public:
    explicit AgentSocketEnv(const fs::path& path) : path_(path) { ::setenv("QUORVANE_AGENT_SOCK", path.c_str(), 1); }
    ~AgentSocketEnv() { ::unsetenv("QUORVANE_AGENT_SOCK"); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The host has run its setup hook, and so made its socket, once it answers a command.
void wait_until_serving(HostProcess& host) { ASSERT_EQ(host.call(1, "coord_is_enabled")["ok"], false); }

ProgramResult agent(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), build::quorvane_agent());
    return run_program(args, input, std::chrono::seconds(30));
}

util::UniqueFd connect_client(const fs::path& path) {
    util::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    return fd;
}

void send_all(int fd, const std::string& bytes) {
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Everything the server sends back, up to its close; a reset after data counts as the end.
std::string read_to_end(int fd) {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, std::size_t(n));
    return got;
}

std::string raw_exchange(const fs::path& path, const std::string& bytes) {
    auto fd = connect_client(path);
    send_all(fd.get(), bytes);
    return read_to_end(fd.get());
}

// Whether the server has closed the connection within `guard`, without a byte sent.
bool closed_unanswered(int fd, std::chrono::milliseconds guard) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(guard.count())) != 1) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// The descriptor limits of a running process: soft and hard.
std::pair<std::string, std::string> open_file_limits(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with("Max open files")) continue;
        std::istringstream fields(line.substr(std::strlen("Max open files")));
        std::string soft, hard;
        fields >> soft >> hard;
        return {soft, hard};
    }
    return {};
}

// Starts programs with at most 1,024 descriptors, as many sessions do, while the test keeps its own.
class LowFileLimitForChildren {
public:
    LowFileLimitForChildren() {
        ::getrlimit(RLIMIT_NOFILE, &own_);
        rlimit low = own_;
        low.rlim_cur = std::min<rlim_t>(1024, own_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    // The test's own descriptors: as many as it may have.
    void restore_own() {
        rlimit high = own_;
        high.rlim_cur = own_.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &high);
    }
    ~LowFileLimitForChildren() { ::setrlimit(RLIMIT_NOFILE, &own_); }

private:
    rlimit own_{};
};

TEST(AgentSocket, TheClientPingsAndReadsTheReplyText) {
    TempHome home;
    AgentSocketEnv sock(home.root() / "a.sock");
    HostProcess host;
    wait_until_serving(host);

    auto ping = agent({"ping"});
    EXPECT_EQ(ping.exit_code, 0) << ping.err;
    EXPECT_EQ(ping.out, "ok — coordination is OFF in Settings\n");

    auto raw = agent({"--json", "raw", ""});
    EXPECT_EQ(raw.exit_code, 1);
    EXPECT_EQ(raw.out, R"({"error":"invalid JSON: EOF while parsing a value at line 1 column 0","ok":false})"
                       "\n");

    auto off = agent({"whoami"});
    EXPECT_EQ(off.exit_code, 1);
    EXPECT_EQ(off.err, "agent coordination is off — enable it in Quorvane → Settings\n");

    struct stat st {};
    ASSERT_EQ(::stat(sock.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AgentSocket, TheClientSendsTypedRequestsFromItsPane) {
    TempHome home;
    AgentSocketEnv sock(home.root() / "a.sock");
    HostProcess host;
    wait_until_serving(host);
    ASSERT_TRUE(host.call(2, "coord_set_enabled", {{"enabled", true}})["ok"].is_null());
    ::setenv("QUORVANE_SESSION", "pane-1", 1);
    auto who = agent({"whoami"});
    EXPECT_EQ(who.exit_code, 0) << who.err;
    EXPECT_EQ(who.out, "pane-1  — not taking part in coordination\n");
    // A text from standard input reaches the handler as typed; the join prompt shows the pane asks,
    // and is answered while the client waits.
    auto notify = std::async(std::launch::async, [] { return agent({"notify", "-"}, "line one\nline two"); });
    Json prompt = host.until([](const Json& l) { return l.value("event", "") == "coord-approve"; });
    EXPECT_EQ(prompt["payload"]["sessionId"], "pane-1");
    host.send(3, "coord_approved", {{"reqId", prompt["payload"]["reqId"]}, {"decision", "session"}});
    Json notice = host.until([](const Json& l) { return l.value("event", "") == "coord-notify"; });
    EXPECT_EQ(notice["payload"]["text"], "line one\nline two");
    EXPECT_EQ(notify.get().exit_code, 0);
    ::unsetenv("QUORVANE_SESSION");
}

TEST(AgentSocket, OneConnectionCarriesOneRequest) {
    TempHome home;
    AgentSocketEnv sock(home.root() / "a.sock");
    HostProcess host;
    wait_until_serving(host);
    const struct {
        const char* name;
        std::string sent;
        std::string reply;
    } cases[] = {
        {"two lines", "{\"op\":\"ping\"}\n{\"op\":\"nope\"}\n", "{\"enabled\":false,\"ok\":true}\n"},
        {"CR LF", "{\"op\":\"ping\"}\r\n", "{\"enabled\":false,\"ok\":true}\n"},
        {"trailing value", "{\"op\":\"ping\"} 1\n",
         "{\"error\":\"invalid JSON: trailing characters at line 1 column 15\",\"ok\":false}\n"},
        {"NUL after the value", "{\"op\":\"ping\"}\0garbage\n"s,
         "{\"error\":\"invalid JSON: trailing characters at line 1 column 14\",\"ok\":false}\n"},
        {"not UTF-8", "{\"op\":\"\xff\"}\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raw_exchange(sock.path(), c.sent), c.reply);
    }
}

TEST(AgentSocket, ASecondHostStopsItsListenerAndTheFirstServesOn) {
    TempHome home;
    AgentSocketEnv sock(home.root() / "a.sock");
    HostProcess first;
    wait_until_serving(first);
    auto second = run_program({build::quorvane(), "--stdio"}, "", std::chrono::seconds(30));
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_NE(second.err.find("[coord] listener stopped: create pipe: Resource temporarily unavailable (os error 11)\n"),
              std::string::npos)
        << second.err;
    auto ping = agent({"ping"});
    EXPECT_EQ(ping.exit_code, 0) << ping.err;
}

TEST(AgentSocket, AClientOfAnotherUserGetsNoReply) {
    if (::geteuid() != 0) GTEST_SKIP() << "running the client as the user nobody needs root";
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::copy_file(build::quorvane_agent(), dir.path() / "quorvane-agent");
    TempHome home;
    AgentSocketEnv sock(dir.path() / "a.sock");
    HostProcess host;
    wait_until_serving(host);
    const std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                (dir.path() / "quorvane-agent").string(), "ping"};
    auto refused = run_program(as_nobody, "", std::chrono::seconds(30));
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("Permission denied"), std::string::npos) << refused.err;
    // Even past the socket's mode, the peer check closes the connection unanswered.
    fs::permissions(sock.path(), fs::perms::all);
    auto unanswered = run_program(as_nobody, "", std::chrono::seconds(30));
    EXPECT_EQ(unanswered.exit_code, 2);
    EXPECT_EQ(unanswered.out, "");
    EXPECT_NE(unanswered.err.find("no reply from"), std::string::npos) << unanswered.err;
    EXPECT_EQ(agent({"ping"}).exit_code, 0);
}

TEST(AgentSocket, ALocalShellFindsTheSocketAtItsUnusualPlace) {
    TempHome home;
    // A runtime folder away from the session's: not where a client would look by itself.
    const fs::path elsewhere = home.root() / "elsewhere";
    ::setenv("QUORVANE_RUNTIME_DIR", elsewhere.c_str(), 1);  // TempHome puts the old value back
    HostProcess host;
    wait_until_serving(host);
    Json opened = host.call(2, "local_connect", {{"params", {{"shell", "/bin/bash"}}}});
    ASSERT_TRUE(opened["ok"].is_string()) << opened;
    std::string id = opened["ok"];
    // The client comes from the bin folder the shell has first on its PATH.
    host.type(3, id, "quorvane-agent ping; echo \"[$QUORVANE_AGENT_SOCK]\"\r");
    EXPECT_TRUE(host.output_has(id, "ok — coordination is OFF in Settings"));
    EXPECT_TRUE(host.output_has(id, "[" + (elsewhere / "agent.sock").string() + "]"));
    host.end_session(4, id);
}

TEST(AgentSocket, ACrowdOfSilentClientsIsCappedAndLeavesRoomForPanes) {
    TempHome home;
    AgentSocketEnv sock(home.root() / "a.sock");
    LowFileLimitForChildren limits;
    HostProcess host;
    limits.restore_own();
    wait_until_serving(host);
    // The host takes all the descriptors it is allowed.
    auto [soft, hard] = open_file_limits(host.pid());
    EXPECT_EQ(soft, hard);

    // More silent clients than the 1,024 descriptors the host was started with.
    std::vector<util::UniqueFd> clients;
    for (int i = 0; i < 1100; ++i) clients.push_back(connect_client(sock.path()));
    // Past 255 clients in progress each new one is closed unanswered, in the order they came.
    std::size_t kept = 255;
    while (kept < clients.size() && closed_unanswered(clients[kept].get(), 10s)) ++kept;
    EXPECT_EQ(kept, clients.size()) << "client " << kept + 1 << " was kept";
    for (std::size_t i = 0; i < 255; ++i) EXPECT_FALSE(closed_unanswered(clients[i].get(), 0ms)) << "client " << i + 1;

    Json opened = host.call(2, "local_connect", {{"params", {{"shell", "/bin/sh"}}}});
    ASSERT_TRUE(opened["ok"].is_string()) << opened;
    host.end_session(3, opened["ok"]);
    // The clients kept are served as ever.
    send_all(clients.front().get(), "{\"op\":\"ping\"}\n");
    EXPECT_EQ(read_to_end(clients.front().get()), "{\"enabled\":false,\"ok\":true}\n");
}

// A pane "p1" that takes part, and a close of it that asks the user first.
const std::string close_request = R"({"op":"close","from":"p1","target":"w1"})"
                                  "\n";

void register_member_pane(HostProcess& host) {
    ASSERT_TRUE(host.call(2, "coord_set_enabled", {{"enabled", true}})["ok"].is_null());
    Json allowed = host.call(3, "coord_update", {{"sessionId", "p1"}, {"name", "w1"}, {"cwd", "/w"}, {"agentState", "idle"}, {"kind", "local"}, {"tui", false}, {"allowOverride", true}});
    ASSERT_EQ(allowed["ok"], true) << allowed;
}

Json next_event(HostProcess& host, const std::string& event, const std::string& not_req_id = "") {
    return host.until([&](const Json& l) {
        return l.value("event", "") == event && l["payload"].value("reqId", "") != not_req_id;
    });
}

TEST(AgentSocket, TheQuestionOfAnAgentThatWentAwayIsTakenDown) {
    TempHome home;
    AgentSocketEnv sock(home.root() / "a.sock");
    HostProcess host;
    wait_until_serving(host);
    register_member_pane(host);

    auto gone = connect_client(sock.path());
    send_all(gone.get(), close_request);
    Json asked = next_event(host, "coord-approve");
    ASSERT_EQ(asked["payload"]["from"], "p1");
    const std::string first = asked["payload"]["reqId"];
    gone.reset();
    Json dropped = next_event(host, "coord-approve-dropped");
    EXPECT_EQ(dropped["payload"], Json({{"reqId", first}}));
    // Answered after that, the question decides nothing: the same close asks again.
    host.send(4, "coord_approved", {{"reqId", first}, {"decision", "always"}});
    ASSERT_TRUE(host.answer(4)["ok"].is_null());

    // A client that only ends its writing side still waits for its answer.
    auto waiting = connect_client(sock.path());
    send_all(waiting.get(), close_request);
    ASSERT_EQ(::shutdown(waiting.get(), SHUT_WR), 0);
    Json again = next_event(host, "coord-approve", first);
    ASSERT_TRUE(again.is_object());
    host.send(5, "coord_approved", {{"reqId", again["payload"]["reqId"]}, {"decision", "allow"}});
    EXPECT_EQ(read_to_end(waiting.get()), R"({"closed":true,"name":"w1","ok":true})"
                                          "\n");
    // Only the close that was allowed reached the page.
    host.until([](const Json& l) { return l.value("event", "") == "coord-close"; });
    std::size_t closes = 0;
    for (const auto& l : host.lines()) closes += l.value("event", "") == "coord-close";
    EXPECT_EQ(closes, 1u);
}

TEST(AgentSocket, ARequestWhoseAgentWentAwayStillFinishesWhatItStarted) {
    TempHome home;
    AgentSocketEnv sock(home.root() / "a.sock");
    HostProcess host;
    wait_until_serving(host);
    ASSERT_TRUE(host.call(2, "coord_set_enabled", {{"enabled", true}})["ok"].is_null());
    ASSERT_TRUE(host.call(3, "coord_set_approve", {{"required", false}})["ok"].is_null());
    Json opened = host.call(4, "local_connect", {{"params", {{"shell", "/bin/sh"}}}});
    ASSERT_TRUE(opened["ok"].is_string()) << opened;
    const std::string id = opened["ok"];
    auto update = [&](int n, const char* agent_state) {
        return host.call(n, "coord_update", {{"sessionId", id}, {"name", "w1"}, {"cwd", "/w"}, {"agentState", agent_state}, {"kind", "local"}, {"tui", false}, {"allowOverride", true}});
    };
    ASSERT_EQ(update(5, "waiting")["ok"], true);
    // The prompt waits for the pane to be ready; its agent leaves meanwhile.
    auto client = connect_client(sock.path());
    send_all(client.get(), R"({"op":"prompt","from":")" + id + R"(","target":"w1","text":"echo ab''cd","when":"ready"})"
                                                               "\n");
    client.reset();
    ASSERT_EQ(update(6, "idle")["ok"], true);
    EXPECT_TRUE(host.output_has(id, "abcd"));
    host.end_session(7, id);
}

}  // namespace
}  // namespace quorvane::test
