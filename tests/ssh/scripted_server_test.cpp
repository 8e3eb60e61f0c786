// Logins and server keys that a real sshd cannot be made to show, against the scripted server.
#include <gtest/gtest.h>

#include "async_runner.h"
#include "host_trust.h"
#include "ssh/ssh.h"
#include "support/fake_ssh_server.h"

namespace quorvane::ssh {
namespace {

using test::FakeSshServer;
using test::FakeSshServerScript;
using test::TempHome;

std::expected<SshConnection, std::string> connect_with_password(const FakeSshServer& server) {
    ConnectParams p;
    p.host = "127.0.0.1";
    p.port = static_cast<std::uint16_t>(server.port());
    p.user = "someone";
    p.auth = "password";
    p.password = "pw";
    return test::run_async(ssh_connect_with_timeout(p));
}

TEST(ScriptedServer, KeyboardInteractiveTakesAtMostFiveReplies) {
    TempHome home;
    // The reply to the start request is the first of the five; four answer sets fit in.
    struct Case { const char* name; std::optional<int> accept_after; bool connects; };
    const Case cases[] = {
        {"accepted at the fifth reply", 4, true},
        {"accepted only at the sixth", 5, false},
        {"never accepted", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSshServer server(FakeSshServerScript{.accept_after_answer_sets = c.accept_after});
        test::trust_host_key(server.port(), server.host_public_key(), "ssh-ed25519");
        auto r = connect_with_password(server);
        if (c.connects) {
            EXPECT_TRUE(r) << r.error();
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "authentication failed (password)");
        }
        EXPECT_EQ(server.answer_sets(), 4);
    }
}

TEST(ScriptedServer, HostKeyOfAnotherTypeThanTheTrustedOneIsUnknownNotChanged) {
    TempHome home;
    FakeSshServer server(FakeSshServerScript{.host_key_type = "rsa", .accept_after_answer_sets = 1});
    // Trusted before as Ed25519; the server now shows an RSA key.
    ASSERT_TRUE(keys::known_hosts_append("127.0.0.1", static_cast<std::uint16_t>(server.port()), "ssh-ed25519",
                                         "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    auto r = connect_with_password(server);
    ASSERT_FALSE(r);
    // Named by its key type whichever RSA signature the key exchange used.
    EXPECT_EQ(r.error(), "HOST_KEY_UNKNOWN:127.0.0.1:" + std::to_string(server.port()) + ":" +
                             test::key_detail(server.host_public_key(), "ssh-rsa"));
}

}  // namespace
}  // namespace quorvane::ssh
