// Connections through chains of saved jump servers: real sshds for the tunnels, saved servers in
// servers.toml, secrets in a real Secret Service (the program runs under with_secret_service).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <thread>

#include "config/store.h"
#include "secrets/secrets.h"
#include "shell_rig.h"
#include "ssh/shell.h"

namespace quorvane::ssh {
namespace {

using test::Sshd;
using test::SshdOptions;

config::Server saved(std::string id, std::string host, int port, std::string user, std::string auth,
                     std::optional<std::string> jump = {}, std::optional<std::string> key = {}) {
    config::Server s;
    s.id = std::move(id);
    s.name = s.id;
    s.host = std::move(host);
    s.port = static_cast<std::uint16_t>(port);
    s.user = std::move(user);
    s.auth = std::move(auth);
    s.jump = std::move(jump);
    s.keyRef = std::move(key);
    return s;
}

config::Server saved_sshd(std::string id, const Sshd& sshd, std::optional<std::string> jump = {}) {
    return saved(std::move(id), "127.0.0.1", sshd.port(), sshd.user(), "key", std::move(jump), sshd.client_key().string());
}

void save(std::vector<config::Server> servers) {
    auto c = config::default_config();
    c.servers = std::move(servers);
    ASSERT_TRUE(config::write_store(c));
}

ConnectParams target(const config::Server& s) {
    ConnectParams p;
    p.host = s.host;
    p.port = s.port;
    p.user = s.user;
    p.auth = s.auth;
    p.key_path = s.keyRef;
    p.jump_server_id = s.jump;
    p.server_id = s.id;
    return p;
}

std::expected<SshConnection, std::string> connect(const ConnectParams& p) { return test::run_async(ssh_connect_with_timeout(p)); }

// Made before counting: the test runtime and the credential store's bus connection stay open.
void open_lasting_descriptors() {
    (void)test::test_io();
    (void)secrets::secret_get("warm-up");
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(JumpChain, ATargetBehindAJumpSeesTheJumpAsItsClient) {
    test::TempHome home;
    Sshd jump, far;
    test::trust_sshd(jump);
    test::trust_sshd(far);
    const auto t = saved_sshd("T", far, "J");
    save({saved_sshd("J", jump), t});

    auto c = connect(target(t));
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->jumps.size(), 1u);

    test::AppFixture fixture;
    test::SessionWatch watch(fixture.recorder);
    auto p = target(t);
    p.startup = "echo \"[$SSH_CLIENT]\"";
    auto id = boost::asio::co_spawn(fixture.runtime.io(), ssh_open_shell(fixture.app, *fixture.sessions, p), boost::asio::use_future).get();
    ASSERT_TRUE(id) << id.error();
    EXPECT_TRUE(watch.wait_output(*id, "[127.0.0.1 ")) << watch.output(*id);
    fixture.sessions->disconnect(*id);
    EXPECT_EQ(watch.wait_closed(*id), "disconnected");
    fixture.runtime.wait_idle();
}

TEST(JumpChain, TwoJumpServersCarryTheTarget) {
    test::TempHome home;
    Sshd outer, inner, far;
    for (auto* s : {&outer, &inner, &far}) test::trust_sshd(*s);
    const auto t = saved_sshd("T", far, "J2");
    save({saved_sshd("J1", outer), saved_sshd("J2", inner, "J1"), t});
    auto c = connect(target(t));
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->jumps.size(), 2u);
}

// Failures found before anything is connected: the saved servers use the agent method, which
// reads no secret.
TEST(JumpChain, ChainErrorsNameTheRightServer) {
    test::TempHome home;
    std::vector<config::Server> servers = {
        saved("self", "h-self", 22, "u-self", "agent", "self"),
        saved("A", "h-a", 22, "u-a", "agent", "B"),
        saved("B", "h-b", 22, "u-b", "agent", "A"),
        saved("lost", "h-lost", 22, "u-lost", "agent", "nowhere"),
    };
    // S1 → S2 → … → S17: the 16th names a 17th.
    for (int i = 1; i <= 17; ++i) {
        servers.push_back(saved("S" + std::to_string(i), "h" + std::to_string(i), 22, "u" + std::to_string(i), "agent",
                                i < 17 ? std::optional<std::string>("S" + std::to_string(i + 1)) : std::nullopt));
    }
    save(servers);

    struct Case {
        const char* name;
        const char* jump;
        std::string error;
    };
    const Case cases[] = {
        {"a server naming itself", "self", "JUMP_FAIL:self:u-self@h-self: jump host cycle detected (self)"},
        {"a loop further on", "A", "JUMP_FAIL:B:u-b@h-b: jump host cycle detected (A)"},
        {"an unknown jump of the target", "nowhere", "jump host: server not found"},
        {"an unknown jump of a jump server", "lost", "JUMP_FAIL:lost:u-lost@h-lost: jump host: server not found"},
        {"a chain too deep", "S1", "JUMP_FAIL:S16:u16@h16: jump host chain too deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectParams p;
        p.host = "target";
        p.user = "u";
        p.auth = "agent";
        p.jump_server_id = c.jump;
        auto r = connect(p);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(JumpChain, TunnelAndServerKeyFailures) {
    test::TempHome home;
    Sshd jump, far;
    test::trust_sshd(jump);
    // `far` stays untrusted; the untrusted jump is `far` itself used as a jump server.
    const auto detail = [](const Sshd& s) {
        auto r = test::run_program({"/usr/bin/ssh-keygen", "-lf", s.host_key().string() + ".pub"}, "");
        std::istringstream fields(r.out);
        std::string bits, fingerprint;
        fields >> bits >> fingerprint;
        return "ssh-ed25519 " + fingerprint;
    };
    save({saved_sshd("J", jump), saved_sshd("untrusted", far)});

    struct Case {
        const char* name;
        ConnectParams params;
        std::string error_start;
    };
    auto closed_port = target(saved("T", "127.0.0.1", 1, "u", "key", "J", jump.client_key().string()));
    auto unknown_target = target(saved_sshd("T", far, "J"));
    auto unknown_jump = target(saved_sshd("T", jump, "untrusted"));
    const Case cases[] = {
        {"closed port behind the jump", closed_port, "jump tunnel to 127.0.0.1:1 failed: "},
        {"unknown key of the target", unknown_target, "HOST_KEY_UNKNOWN:127.0.0.1:" + std::to_string(far.port()) + ":" + detail(far)},
        {"unknown key of the jump server", unknown_jump, "HOST_KEY_UNKNOWN:127.0.0.1:" + std::to_string(far.port()) + ":" + detail(far)},
    };
    open_lasting_descriptors();
    {
        // What a first connection opens for good (libssh's and OpenSSL's own) is not counted.
        auto warm = connect(target(saved_sshd("J", jump)));
        ASSERT_TRUE(warm) << warm.error();
    }
    const auto before = open_descriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = connect(c.params);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
    }
    // Every connection of the failed attempts is gone again.
    for (int i = 0; i < 100 && open_descriptors() > before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(open_descriptors(), before);
}

TEST(JumpChain, AWrongStoredJumpPasswordIsAJumpFailure) {
    if (!Sshd::can_add_test_user()) GTEST_SKIP() << "password logins need the sshd test user, which needs root";
    test::TempHome home;
    Sshd jump(SshdOptions{.extra_config = {"PasswordAuthentication yes"}, .test_user = true});
    Sshd far;
    test::trust_sshd(jump);
    test::trust_sshd(far);
    const auto t = saved_sshd("T", far, "J");
    save({saved("J", "127.0.0.1", jump.port(), Sshd::test_user, "password"), t});
    ASSERT_TRUE(secrets::secret_set("J", "not the password"));
    auto r = connect(target(t));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string("JUMP_FAIL:J:") + Sshd::test_user + "@127.0.0.1: authentication failed (password)");

    ASSERT_TRUE(secrets::secret_set("J", Sshd::test_user_password));
    auto right = connect(target(t));
    EXPECT_TRUE(right) << right.error();
}

class ShortLimits : public ::testing::Test {
protected:
    void TearDown() override { set_connect_limits_for_tests({}); }
};

// A jump server that accepts TCP and never speaks: the attempt's own limit ends it unwrapped.
TEST_F(ShortLimits, AnAttemptAbandonedAtItsLimitLeavesNothingOpen) {
    test::TempHome home;
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::listen(listener, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    save({saved("silent", "127.0.0.1", ntohs(addr.sin_port), "u", "agent")});

    set_connect_limits_for_tests({.hop = std::chrono::seconds(15), .attempt = std::chrono::milliseconds(400)});
    open_lasting_descriptors();
    ConnectParams p;
    p.host = "target";
    p.user = "u";
    p.auth = "agent";
    p.jump_server_id = "silent";
    // The first attempt of a program opens what libssh keeps for good; the second is counted.
    (void)connect(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto before = open_descriptors();
    auto r = connect(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "connection timed out (60s)");
    for (int i = 0; i < 100 && open_descriptors() > before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(open_descriptors(), before);
    ::close(listener);
}

}  // namespace
}  // namespace quorvane::ssh
