// Connecting to a real sshd: the server-key check, the time limits and every way to log in.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "async_runner.h"
#include "key_fixtures.h"
#include "keys/known_hosts.h"
#include "ssh/ssh.h"
#include "support/files.h"
#include "support/sshd_fixture.h"

namespace quorvane::ssh {
namespace {

using test::read_file;

using test::Sshd;
using test::SshdOptions;
using test::TempHome;

// Runs whole connection attempts against an sshd started for the test, or against a port that
// refuses or stays silent, and compares the exact error text. connect blocks the test body until
// the coroutine has finished. Each test makes a TempHome first, so known_hosts starts out empty,
// and a test about logging in must first trust the server's key, or the attempt ends at the
// host-key check. The parameter helpers fill in the loopback address, the port and the user,
// leaving each case to state only what it varies.
std::expected<SshConnection, std::string> connect(const ConnectParams& params) {
    return test::run_async(ssh_connect_with_timeout(params));
}

ConnectParams params_for(const Sshd& sshd, const std::string& auth) {
    ConnectParams p;
    p.host = "127.0.0.1";
    p.port = static_cast<std::uint16_t>(sshd.port());
    p.user = sshd.user();
    p.auth = auth;
    return p;
}

// With no passphrase given the field stays unset, which for an encrypted key leads to a different
// error than a wrong passphrase does.
ConnectParams key_params(const Sshd& sshd, const std::filesystem::path& key, std::optional<std::string> passphrase = {}) {
    auto p = params_for(sshd, "key");
    p.key_path = key.string();
    p.passphrase = std::move(passphrase);
    return p;
}

// The detail `ssh-keygen -lf` gives for the rig's host key.
std::string host_key_detail(const Sshd& sshd) {
    // The output begins with the key's bit count and then the fingerprint; the first field is read
    // only to get past it.
    auto r = test::run_program({"/usr/bin/ssh-keygen", "-lf", sshd.host_key().string() + ".pub"}, "");
    std::istringstream fields(r.out);
    std::string bits, fingerprint;
    fields >> bits >> fingerprint;
    return "ssh-ed25519 " + fingerprint;
}

// The detail is "ssh-ed25519 SHA256:…", and known_hosts_append wants the two parts apart, so the
// text after the space is passed. A failed ASSERT here leaves only this helper, not the calling
// test.
void trust_sshd_key(const Sshd& sshd) {
    auto detail = host_key_detail(sshd);
    ASSERT_TRUE(keys::known_hosts_append("127.0.0.1", static_cast<std::uint16_t>(sshd.port()), "ssh-ed25519",
                                         detail.substr(detail.find(' ') + 1)));
}

// Appends, so keys authorized earlier stay valid. The text is written as given and must bring its
// own line end.
void authorize(const Sshd& sshd, const std::string& public_line) {
    std::ofstream(sshd.dir() / "authorized_keys", std::ios::app) << public_line;
}

TEST(SshConnect, UnknownKeyThenTrustedThenChanged) {
    TempHome home;
    Sshd sshd;
    const auto where = "127.0.0.1:" + std::to_string(sshd.port()) + ":";
    const auto detail = host_key_detail(sshd);
    // The 50 characters are "SHA256:", which is 7, and 43 of unpadded base64 for a 32-byte hash.
    // This catches a failed ssh-keygen run before the error texts are compared.
    ASSERT_EQ(detail.size(), std::string("ssh-ed25519 ").size() + 50) << detail;

    auto first = connect(key_params(sshd, sshd.client_key()));
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "HOST_KEY_UNKNOWN:" + where + detail);

    // What the page does next: trust the offered detail.
    ASSERT_TRUE(keys::known_hosts_append("127.0.0.1", static_cast<std::uint16_t>(sshd.port()), "ssh-ed25519",
                                         detail.substr(detail.find(' ') + 1)));
    auto second = connect(key_params(sshd, sshd.client_key()));
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(second->handle);
    EXPECT_TRUE(second->jumps.empty());

    // Opening without append empties the file, so the trusted line is replaced by another
    // fingerprint for the same host, port and algorithm. The error must then carry the key the
    // server offered, not the stored one.
    std::ofstream(keys::known_hosts_path()) << where << "ssh-ed25519 SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n";
    auto third = connect(key_params(sshd, sshd.client_key()));
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error(), "HOST_KEY_CHANGED:" + where + detail);
}

TEST(SshConnect, KeyTrustedOnlyByAnOldFormatLineIsAcceptedAndMigrated) {
    TempHome home;
    Sshd sshd;
    const auto detail = host_key_detail(sshd);
    const auto legacy = "127.0.0.1:" + std::to_string(sshd.port());
    // Nothing has been trusted yet in this home, and opening an ofstream does not create
    // directories.
    std::filesystem::create_directories(keys::known_hosts_path().parent_path());
    // The old form is "host:port SHA256:…" with no algorithm. After the login the same entry must
    // read "host:port:ssh-ed25519 SHA256:…", as the last check compares the whole file.
    std::ofstream(keys::known_hosts_path()) << legacy << " " << detail.substr(detail.find(' ') + 1) << "\n";
    auto c = connect(key_params(sshd, sshd.client_key()));
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(read_file(keys::known_hosts_path()), legacy + ":" + detail + "\n");
}

TEST(SshConnect, EveryKeyFormLogsIn) {
    TempHome home;
    Sshd sshd;
    trust_sshd_key(sshd);
    for (const auto& key : test::every_key_form(home.root())) {
        SCOPED_TRACE(key.name);
        // One server serves all the forms, each key being added just before its own login.
        authorize(sshd, key.public_line);
        auto c = connect(key_params(sshd, key.path,
                                    key.passphrase.empty() ? std::nullopt : std::optional<std::string>(key.passphrase)));
        EXPECT_TRUE(c) << c.error();
    }
}

TEST(SshConnect, KeyAuthenticationFailures) {
    TempHome home;
    Sshd sshd;
    trust_sshd_key(sshd);
    // This key loads without trouble but is not in authorized_keys, so the refusal comes from the
    // server.
    auto stranger = test::openssh_key(home.root(), "stranger", "ed25519", "");
    auto encrypted = test::openssh_key(home.root(), "encrypted", "ed25519", "pw");
    auto not_utf8 = home.root() / "binary_key";
    std::ofstream(not_utf8, std::ios::binary) << "\xff\xfe\x00key";
    auto missing = home.root() / "absent_key";

    auto no_key_path = params_for(sshd, "key");
    struct Case {
        const char* name;
        ConnectParams params;
        std::string error;
    };
    // Except for the refused key, these fail on the client's side, and the load errors name the
    // file. Method names are matched by exact case, so "Password" is unsupported while "password"
    // works.
    const Case cases[] = {
        {"refused key", key_params(sshd, stranger.path), "authentication failed (key)"},
        {"no key path", no_key_path, "keyPath is required for key auth"},
        {"encrypted, no passphrase", key_params(sshd, encrypted.path),
         "failed to load key " + encrypted.path.string() + ": the key is encrypted and no passphrase was given"},
        {"wrong passphrase", key_params(sshd, encrypted.path, "nope"),
         "failed to load key " + encrypted.path.string() + ": cannot decode the key (wrong passphrase, unsupported form or damaged content)"},
        {"not UTF-8", key_params(sshd, not_utf8), "failed to load key " + not_utf8.string() + ": stream did not contain valid UTF-8"},
        {"missing file", key_params(sshd, missing), "failed to load key " + missing.string() + ": No such file or directory (os error 2)"},
        {"capitalised method", params_for(sshd, "Password"), "unsupported auth method: Password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = connect(c.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(SshConnect, KeyPathUnderHomeIsResolved) {
    TempHome home;
    Sshd sshd;
    trust_sshd_key(sshd);
    std::filesystem::create_directories(home.home() / ".ssh");
    std::filesystem::copy_file(sshd.client_key(), home.home() / ".ssh" / "id_test");
    auto p = params_for(sshd, "key");
    // The surrounding spaces must be trimmed before the "~" can be seen as the first character and
    // replaced by the home directory.
    p.key_path = "  ~/.ssh/id_test ";
    auto c = connect(p);
    EXPECT_TRUE(c) << c.error();
}

TEST(SshConnect, UnsupportedMethodSendsNoAuthenticationRequest) {
    TempHome home;
    // The raised log level makes sshd record authentication requests; without it, finding none in
    // the log would prove nothing.
    Sshd sshd(SshdOptions{.extra_config = {"LogLevel DEBUG1"}});
    trust_sshd_key(sshd);
    auto r = connect(params_for(sshd, "Password"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "unsupported auth method: Password");
    r = {};
    EXPECT_EQ(sshd.log().find("userauth-request"), std::string::npos) << sshd.log();
}

// The server asks for the password either way: as a password, or as the one question of a
// keyboard-interactive login, which the client answers with it.
TEST(SshConnect, PasswordIsCheckedByTheServerAsAPasswordOrAKeyboardInteractiveAnswer) {
    if (!Sshd::can_add_test_user()) GTEST_SKIP() << "password logins need the sshd test user, which needs root";
    struct Case {
        const char* name;
        std::vector<std::string> config;
    };
    // In the second case plain password login is off, so the right password can get in only as a
    // keyboard-interactive answer.
    const Case cases[] = {
        {"password", {"PasswordAuthentication yes"}},
        {"keyboard-interactive", {"UsePAM yes", "KbdInteractiveAuthentication yes", "PasswordAuthentication no"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        Sshd sshd(SshdOptions{.extra_config = c.config, .test_user = true});
        trust_sshd_key(sshd);
        auto p = params_for(sshd, "password");
        p.user = Sshd::test_user;
        p.password = Sshd::test_user_password;
        auto right = connect(p);
        EXPECT_TRUE(right) << right.error();

        // The error names the method that was asked for, so it reads "password" in the
        // keyboard-interactive case too.
        p.password = "wrong";
        auto wrong = connect(p);
        ASSERT_FALSE(wrong);
        EXPECT_EQ(wrong.error(), "authentication failed (password)");
    }
}

TEST(SshConnect, RefusedPortIsAConnectFailure) {
    TempHome home;
    ConnectParams p;
    p.host = "127.0.0.1";
    // The port is free, with nothing listening on it, so the kernel refuses at once; 111 is
    // ECONNREFUSED on Linux.
    p.port = static_cast<std::uint16_t>(test::free_loopback_port());
    p.user = "u";
    p.auth = "password";
    auto r = connect(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "connect failed: Connection refused (os error 111)");
}

// A listener that takes the connection and never says a word.
class SilentListener {
public:
    // The port is left at zero, so the kernel picks a free one, and getsockname then tells which.
    // There is no call to accept: the kernel completes the TCP handshake for the backlog by
    // itself, so a client connects and then waits for an SSH greeting that does not come.
    SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// TearDown runs even when an ASSERT ended the test early, so shortened limits do not carry over
// into later tests of the same program.
class ShortLimits : public ::testing::Test {
protected:
    void TearDown() override { set_connect_limits_for_tests({}); }
};

TEST_F(ShortLimits, SilentServerEndsAtTheHopLimitOrTheAttemptLimit) {
    TempHome home;
    SilentListener silent;
    ConnectParams p;
    p.host = "127.0.0.1";
    p.port = silent.port();
    p.user = "u";
    p.auth = "password";

    // One limit is cut to 300 ms while the other stays far away, so it is clear which of them
    // ended the attempt. The error texts are fixed and still say 15s and 60s.
    set_connect_limits_for_tests({.hop = std::chrono::milliseconds(300), .attempt = std::chrono::seconds(60)});
    auto hop = connect(p);
    ASSERT_FALSE(hop);
    EXPECT_EQ(hop.error(), "connect timed out (15s)");

    set_connect_limits_for_tests({.hop = std::chrono::seconds(15), .attempt = std::chrono::milliseconds(300)});
    auto attempt = connect(p);
    ASSERT_FALSE(attempt);
    EXPECT_EQ(attempt.error(), "connection timed out (60s)");
}

}  // namespace
}  // namespace quorvane::ssh
