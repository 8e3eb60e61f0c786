// Logging in with the keys of a real ssh-agent against a real sshd.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "async_runner.h"
#include "host_trust.h"
#include "key_fixtures.h"
#include "ssh/ssh.h"
#include "ssh_agent_fixture.h"
#include "support/sshd_fixture.h"

namespace quorvane::ssh {
namespace {

using test::ScopedEnv;
using test::Sshd;
using test::SshdOptions;
using test::SshAgent;
using test::TempHome;

const std::string no_key_accepted = "authentication failed (agent: no key accepted)";

// No password or key file is set, so the agent's keys are all that can log in. The agent is found
// through SSH_AUTH_SOCK, so a test has to have its agent or ScopedEnv in place before calling
// this.
std::expected<SshConnection, std::string> connect_with_agent(const Sshd& sshd) {
    ConnectParams p;
    p.host = "127.0.0.1";
    p.port = static_cast<std::uint16_t>(sshd.port());
    p.user = sshd.user();
    p.auth = "agent";
    return test::run_async(ssh_connect_with_timeout(p));
}

// Called before connecting, so that the outcome depends on the agent and not on an unknown host
// key.
void trust(const Sshd& sshd) { test::trust_host_key(sshd.port(), sshd.host_key().string() + ".pub", "ssh-ed25519"); }

// Only the given keys may log in: the fixture's own client key is taken out.
void authorize_only(const Sshd& sshd, const std::vector<const test::KeyFixture*>& keys) {
    // Truncating removes what was there before, so an empty list leaves a server that accepts no
    // plain key at all. No newline is added here, so each public_line has to bring its own.
    std::ofstream out(sshd.dir() / "authorized_keys", std::ios::trunc);
    for (const auto* key : keys) out << key->public_line;
}

// A server that takes RSA signatures with SHA-2 only, and says which key it accepted.
SshdOptions sha2_only_server() {
    // The list has no ssh-rsa, the name of the SHA-1 signature, so an RSA login succeeds only when
    // the client asks the agent for SHA-2.
    return {.extra_config = {"PubkeyAcceptedAlgorithms rsa-sha2-512,rsa-sha2-256,ssh-ed25519", "LogLevel VERBOSE"}};
}

TEST(AgentAuth, EachKeyOfTheAgentIsTriedInTurnRsaSignedWithSha2) {
    TempHome home;
    SshAgent agent;
    auto rsa = test::openssh_key(home.root(), "agent_rsa", "rsa", "");
    auto ed25519 = test::openssh_key(home.root(), "agent_ed25519", "ed25519", "");
    // RSA goes in first, and the cases below depend on this order: the second one has to get past
    // a refused RSA key before it reaches the ed25519 key.
    agent.add(rsa.path);
    agent.add(ed25519.path);

    struct Case {
        const char* name;
        const test::KeyFixture* authorized;
        const char* accepted;
    };
    const Case cases[] = {
        {"the first key, RSA", &rsa, ": RSA SHA256:"},
        {"the second key, after the first is refused", &ed25519, ": ED25519 SHA256:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case gives an empty log, so an accepted key found in it can only
        // come from this login.
        Sshd sshd(sha2_only_server());
        trust(sshd);
        authorize_only(sshd, {c.authorized});
        auto r = connect_with_agent(sshd);
        ASSERT_TRUE(r) << r.error();
        r = {};
        EXPECT_NE(sshd.log().find(std::string("Accepted publickey for ") + sshd.user()), std::string::npos) << sshd.log();
        // A successful login does not say which key was used; the key type in the server's log
        // does.
        EXPECT_NE(sshd.log().find(c.accepted), std::string::npos) << sshd.log();
    }
}

TEST(AgentAuth, AgentWithoutKeysOrWithoutSocket) {
    TempHome home;
    Sshd sshd;
    trust(sshd);
    const std::string unavailable = "ssh-agent not available (SSH_AUTH_SOCK is not set or the agent socket cannot be reached): ";
    {
        // The agent lives only inside this block, so it is gone before the cases that set the
        // socket path themselves.
        SshAgent empty;
        auto r = connect_with_agent(sshd);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "ssh-agent has no keys loaded (ssh-add <key>)");
    }
    struct Case {
        const char* name;
        // nullopt removes the variable and "" sets it to nothing. The two are kept as separate
        // cases although they have to give the same message.
        std::optional<std::string> socket;
        std::string error;
    };
    const auto missing = (home.root() / "no-agent.sock").string();
    const Case cases[] = {
        {"not set", std::nullopt, unavailable + "SSH_AUTH_SOCK is not set"},
        {"set but empty", "", unavailable + "SSH_AUTH_SOCK is not set"},
        {"no agent at the path", missing, unavailable + "No such file or directory (os error 2)"},
        {"a path too long for a socket", std::string(200, 'a'), unavailable + "File name too long (os error 36)"},
    };
    // The last case uses 200 characters, more than the 108 bytes Linux has for a socket path, so
    // it fails on its length and not because the file is missing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env("SSH_AUTH_SOCK", c.socket);
        auto r = connect_with_agent(sshd);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(AgentAuth, CertificatesInTheAgentAreNeverOffered) {
    TempHome home;
    SshAgent agent;
    auto ca = test::openssh_key(home.root(), "user_ca", "ed25519", "");
    auto key = test::openssh_key(home.root(), "certified", "ed25519", "");
    Sshd sshd(SshdOptions{.extra_config = {"TrustedUserCAKeys " + ca.path.string() + ".pub"}});
    trust(sshd);
    authorize_only(sshd, {});
    // The server would take the certificate; ssh-add loads it beside its plain key.
    test::must_run({"/usr/bin/ssh-keygen", "-q", "-s", ca.path.string(), "-I", "test", "-n", sshd.user(),
                    key.path.string() + ".pub"});
    agent.add(key.path);

    // The server trusts the CA and no plain key is authorized, so offering the certificate would
    // log in. The refusal therefore shows that only the plain key was offered.
    auto r = connect_with_agent(sshd);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), no_key_accepted);
}

TEST(AgentAuth, AKeyTheAgentWillNotSignForLeavesTheLastError) {
    TempHome home;
    SshAgent agent;
    auto needs_confirmation = test::openssh_key(home.root(), "confirm", "ed25519", "");
    auto stranger = test::openssh_key(home.root(), "stranger", "ed25519", "");
    // -c makes the agent ask for confirmation before each signature. Nobody confirms here, so the
    // key is listed but cannot be used.
    agent.add(needs_confirmation.path, {"-c"});
    agent.add(stranger.path);
    Sshd sshd;
    trust(sshd);
    authorize_only(sshd, {&needs_confirmation});

    // The server accepts the first key but the agent refuses to sign; the second is refused.
    auto r = connect_with_agent(sshd);
    ASSERT_FALSE(r);
    // The refused signature stays as the last error although another key was tried after it: a key
    // the server simply turns down does not replace it.
    EXPECT_EQ(r.error(), no_key_accepted + " (last error: the agent refused to sign)");
}

// The zeroed struct and the "- 1" keep the path terminated. A longer path would be cut short
// without an error, so tests have to keep theirs brief.
sockaddr_un unix_address(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

// An agent socket whose connections the test answers by hand, or not at all.
class ManualAgent {
public:
    // The kernel completes a client's connect as soon as the listen queue has room, without
    // waiting for accept. A client can therefore be connected and still get no answer.
    explicit ManualAgent(const std::filesystem::path& path, int backlog = 4)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        auto addr = unix_address(path);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, backlog);
    }
    ~ManualAgent() { ::close(fd_); }
    // The next connection; -1 when none came within the hang guard.
    int accept() {
        pollfd p{fd_, POLLIN, 0};
        // Waits at most 10 seconds, so a client that never connects fails the test instead of
        // hanging it. The returned descriptor belongs to the caller, who has to close it.
        if (::poll(&p, 1, 10'000) != 1) return -1;
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_;
};

TEST(AgentAuth, ABusyAgentIsTriedAgainUntilItTakesTheConnection) {
    TempHome home;
    Sshd sshd;
    trust(sshd);
    const auto path = home.root() / "busy.sock";
    ManualAgent manual(path, 0);
    // One waiting connection fills a listen queue of length zero: the next connect is refused
    // with EAGAIN until the agent takes the waiting one.
    int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto addr = unix_address(path);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ScopedEnv env("SSH_AUTH_SOCK", path.string());

    // Runs on another thread because this one has to play the agent while the connect is under
    // way.
    auto pending = std::async(std::launch::async, [&] { return connect_with_agent(sshd); });
    // Gives the login time to reach the agent and find the queue full before room is made.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // This is the filler's connection. Taking it frees the queue, so the next one accepted is the
    // login's own.
    int first = manual.accept();
    ::close(first);
    ::close(filler);
    int ours = manual.accept();
    ASSERT_GE(ours, 0);
    char request[5];
    ASSERT_EQ(::recv(ours, request, sizeof request, MSG_WAITALL), 5);
    // A message is a four-byte length and then that many bytes: here 5, the type and a four-byte
    // key count of zero, so 9 bytes are sent.
    const char no_identities[] = {0, 0, 0, 5, 12, 0, 0, 0, 0};
    ASSERT_EQ(::send(ours, no_identities, sizeof no_identities, MSG_NOSIGNAL), 9);
    // Has to come after the reply, since the login is waiting for it.
    auto r = pending.get();
    ::close(ours);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "ssh-agent has no keys loaded (ssh-add <key>)");
}

class AgentAuthLimits : public ::testing::Test {
protected:
    // The limits are shared by the whole process. Resetting them here also covers a test that an
    // assertion ended early.
    void TearDown() override { set_connect_limits_for_tests({}); }
};

TEST_F(AgentAuthLimits, AnAbandonedConnectClosesItsAgentConnection) {
    TempHome home;
    Sshd sshd;
    trust(sshd);
    const auto path = home.root() / "mute.sock";
    ManualAgent mute(path);
    ScopedEnv env("SSH_AUTH_SOCK", path.string());
    // Long enough for the handshake on a loaded machine, so the agent is reached before the limit.
    set_connect_limits_for_tests({.hop = std::chrono::seconds(15), .attempt = std::chrono::seconds(5)});

    // Nothing accepts or answers on the agent socket, so the login waits until the five-second
    // attempt limit ends it, well before the fifteen-second hop limit.
    auto r = connect_with_agent(sshd);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "connection timed out (60s)");

    // Read the identities request, then wait for the end of stream.
    int client = mute.accept();
    ASSERT_GE(client, 0);
    for (;;) {
        pollfd p{client, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10'000), 1) << "the agent connection was left open";
        char buffer[64];
        // Zero means that the other end was closed. The request's bytes may come first, so the
        // loop goes on until then, and a poll that runs out means the connection is still open.
        if (::recv(client, buffer, sizeof buffer, 0) <= 0) break;
    }
    ::close(client);
}

}  // namespace
}  // namespace quorvane::ssh
