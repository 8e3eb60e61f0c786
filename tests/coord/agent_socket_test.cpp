// The agent socket of the real program, reached by the agents' client and by raw clients.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/host_process.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "util/unique_fd.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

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
    args.insert(args.begin(), QUORVANE_AGENT_BINARY);
    return run_program(args, input, std::chrono::seconds(30));
}

// Everything the server sends back for `bytes`, up to its close; a reset after data counts as the end.
std::string raw_exchange(const fs::path& path, const std::string& bytes) {
    util::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    EXPECT_EQ(::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;) got.append(buffer, std::size_t(n));
    return got;
}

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
    EXPECT_EQ(raw.out, R"({"error":"invalid JSON: EOF while parsing a value at line 1 column 0","ok":false})" "\n");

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
    // A text from standard input reaches the handler as typed; the join prompt shows the pane asks.
    auto notify = agent({"notify", "-"}, "line one\nline two");
    ::unsetenv("QUORVANE_SESSION");
    Json prompt = host.until([](const Json& l) { return l.value("event", "") == "coord-approve"; });
    EXPECT_EQ(prompt["payload"]["sessionId"], "pane-1");
    host.send(3, "coord_approved", {{"reqId", prompt["payload"]["reqId"]}, {"decision", "session"}});
    Json notice = host.until([](const Json& l) { return l.value("event", "") == "coord-notify"; });
    EXPECT_EQ(notice["payload"]["text"], "line one\nline two");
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
    auto second = run_program({QUORVANE_BINARY, "--stdio"}, "", std::chrono::seconds(30));
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_NE(second.err.find("[coord] listener stopped: create pipe: Resource temporarily unavailable (os error 11)\n"),
              std::string::npos)
        << second.err;
    auto ping = agent({"ping"});
    EXPECT_EQ(ping.exit_code, 0) << ping.err;
}

TEST(AgentSocket, AClientOfAnotherUserGetsNoReply) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::copy_file(QUORVANE_AGENT_BINARY, dir.path() / "quorvane-agent");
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

}  // namespace
}  // namespace quorvane::test
