// Logins and server keys that a real sshd cannot be made to show, against the scripted server.
#include <gtest/gtest.h>

#include <sstream>

#include "async_runner.h"
#include "host_trust.h"
#include "key_fixtures.h"
#include "ssh/ssh.h"
#include "ssh_agent_fixture.h"
#include "support/fake_ssh_server.h"

namespace quorvane::ssh {
namespace {

using test::FakePrompt;
using test::FakeSshServer;
using test::FakeSshServerScript;
using test::TempHome;

std::expected<SshConnection, std::string> connect(const FakeSshServer& server, const std::string& auth,
                                                  std::optional<std::string> password = "pw") {
    ConnectParams p;
    p.host = "127.0.0.1";
    p.port = static_cast<std::uint16_t>(server.port());
    p.user = "someone";
    p.auth = auth;
    p.password = std::move(password);
    return test::run_async(ssh_connect_with_timeout(p));
}

std::expected<SshConnection, std::string> connect_with_password(const FakeSshServer& server) {
    return connect(server, "password");
}

void trust(const FakeSshServer& server) { test::trust_host_key(server.port(), server.host_public_key(), "ssh-ed25519"); }

// The base64 field of a key's .pub line, as the server names offered keys.
std::string blob_of(const test::KeyFixture& key) {
    std::istringstream fields(key.public_line);
    std::string type, base64;
    fields >> type >> base64;
    return base64;
}

TEST(ScriptedServer, KeyboardInteractiveAnswersFollowThePrompts) {
    TempHome home;
    struct Case {
        const char* name;
        std::vector<FakePrompt> prompts;
        std::optional<std::string> password;
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        {"a hidden prompt gets the password", {{"Password: ", false}}, "pw", {"pw"}},
        {"a shown prompt gets the empty text, in prompt order", {{"Login: ", true}, {"Password: ", false}}, "pw", {"", "pw"}},
        {"no password answers with the empty text", {{"Password: ", false}}, std::nullopt, {""}},
        {"a question without prompts gets no answers", {}, "pw", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSshServer server(FakeSshServerScript{.prompts = c.prompts, .accept_after_answer_sets = 1});
        trust(server);
        auto r = connect(server, "password", c.password);
        EXPECT_TRUE(r) << r.error();
        EXPECT_EQ(server.last_answers(), c.answers);
    }
}

TEST(ScriptedServer, KeyboardInteractiveTakesAtMostFiveReplies) {
    TempHome home;
    // The reply to the start request is the first of the five; four answer sets fit in.
    struct Case {
        const char* name;
        std::optional<int> accept_after;
        bool connects;
    };
    const Case cases[] = {
        {"accepted at the fifth reply", 4, true},
        {"accepted only at the sixth", 5, false},
        {"never accepted", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSshServer server(FakeSshServerScript{.accept_after_answer_sets = c.accept_after});
        trust(server);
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

TEST(ScriptedServer, AgentKeysAreOfferedInOrderUntilOneGetsFullSuccess) {
    TempHome home;
    test::SshAgent agent;
    std::vector<test::KeyFixture> keys;
    for (const char* name : {"first", "second", "third"}) {
        keys.push_back(test::openssh_key(home.root(), name, "ed25519", ""));
        agent.add(keys.back().path);
    }
    const auto first = blob_of(keys[0]), second = blob_of(keys[1]), third = blob_of(keys[2]);
    struct Case {
        const char* name;
        bool partial;
        std::optional<std::string> error;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"the second is taken and the third never offered", false, std::nullopt, {first, second}},
        {"partial success counts as a refusal", true, "authentication failed (agent: no key accepted)", {first, second, third}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSshServer server(FakeSshServerScript{.accepted_key = second, .partial_success = c.partial});
        trust(server);
        auto r = connect(server, "agent");
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *c.error);
        } else {
            EXPECT_TRUE(r) << r.error();
        }
        EXPECT_EQ(server.offered_keys(), c.offered);
    }
}

}  // namespace
}  // namespace quorvane::ssh
