// deploy_public_key against a real sshd whose login user has a home of its own, and the system's
// ssh client logging in with the deployed key afterwards.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "config/store.h"
#include "key_deploy/deploy_command.h"
#include "sftp/call_command.h"
#include "ssh/shell_rig.h"
#include "support/files.h"
#include "support/sshd_fixture.h"

namespace quorvane::keys {
namespace {

using test::read_file;
using test::write_file;

namespace fs = std::filesystem;
using test::Sshd;

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

config::Server saved_server(std::string id, int port, std::string user, std::string key_ref) {
    config::Server s;
    s.id = std::move(id);
    s.name = s.id;
    s.host = "127.0.0.1";
    s.port = static_cast<std::uint16_t>(port);
    s.user = std::move(user);
    s.auth = "key";
    s.keyRef = std::move(key_ref);
    return s;
}

// A saved server "srv" for a real sshd that also reads the login home's authorized_keys, a new key
// pair in the fake HOME, and the command's context.
class DeployRig {
public:
    DeployRig() : sshd(test::SshdOptions{.home_authorized_keys = true}) {
        test::trust_sshd(sshd);
        auto c = config::default_config();
        c.servers.push_back(saved_server("srv", sshd.port(), sshd.user(), sshd.client_key().string()));
        EXPECT_TRUE(config::write_store(c));
        fs::create_directories(home.home() / ".ssh");
        auto made = test::run_program({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "work laptop", "-f",
                                       new_key().string()},
                                      "");
        EXPECT_EQ(made.exit_code, 0) << made.err;
        key_line = read_file(new_key().string() + ".pub");
        while (key_line.ends_with('\n')) key_line.pop_back();
    }

    fs::path new_key() const { return home.home() / ".ssh" / "deploy_key"; }
    fs::path remote_folder() const { return sshd.login_home() / ".ssh"; }
    fs::path remote_file() const { return remote_folder() / "authorized_keys"; }

    command::Result deploy(const std::string& key_path, const std::string& server_id = "srv") {
        const Json args = {{"serverId", server_id}, {"keyPath", key_path}};
        return test::call_command(key_deploy::deploy_public_key, fixture.app, window, args);
    }

    // The system's client with nothing but this key.
    int ssh_login_exit_code() const {
        auto r = test::run_program({"/usr/bin/ssh", "-F", "/dev/null", "-i", new_key().string(), "-o", "IdentitiesOnly=yes",
                                    "-o", "IdentityAgent=none", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no",
                                    "-o", "UserKnownHostsFile=/dev/null", "-p", std::to_string(sshd.port()),
                                    sshd.user() + "@127.0.0.1", "true"},
                                   "");
        return r.exit_code;
    }

    test::TempHome home;
    Sshd sshd;
    test::AppFixture fixture;
    std::string window = "main";
    std::string key_line;
};

TEST(DeployPublicKey, AddsTheKeyOnceAndTheSystemClientThenLogsInWithIt) {
    DeployRig rig;
    ASSERT_FALSE(fs::exists(rig.remote_folder()));
    EXPECT_NE(rig.ssh_login_exit_code(), 0);

    // The private key's path, written as the server editor keeps it: "~/" is the home folder.
    auto r = rig.deploy("~/.ssh/deploy_key");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "added");
    EXPECT_EQ(read_file(rig.remote_file()), rig.key_line + "\n");
    EXPECT_EQ(mode_of(rig.remote_folder()), 0700u);
    EXPECT_EQ(mode_of(rig.remote_file()), 0600u);

    r = rig.deploy(rig.new_key().string() + ".pub");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "exists");
    EXPECT_EQ(read_file(rig.remote_file()), rig.key_line + "\n");

    EXPECT_EQ(rig.ssh_login_exit_code(), 0);
}

TEST(DeployPublicKey, JoinsWhatTheRemoteFileHolds) {
    DeployRig rig;
    const std::string other = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOther other";
    struct Case {
        const char* name;
        std::string before;
        const char* answer;
        std::string after;
    };
    const Case cases[] = {
        {"a line and a line feed", other + "\n", "added", other + "\n" + rig.key_line + "\n"},
        {"a line without a line feed", other, "added", other + "\n" + rig.key_line + "\n"},
        {"an empty file", "", "added", "\n" + rig.key_line + "\n"},
        {"the key between blanks", other + "\n  " + rig.key_line + " \r\n", "exists", other + "\n  " + rig.key_line + " \r\n"},
        {"the key with another comment", rig.key_line + "-old\n", "added", rig.key_line + "-old\n" + rig.key_line + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(rig.remote_file(), c.before);
        fs::permissions(rig.remote_file(), fs::perms(0644));
        fs::permissions(rig.remote_folder(), fs::perms(0755));
        auto r = rig.deploy(rig.new_key().string());
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.answer);
        EXPECT_EQ(read_file(rig.remote_file()), c.after);
        // A key already there changes nothing, modes included.
        const bool added = std::string_view(c.answer) == "added";
        EXPECT_EQ(mode_of(rig.remote_file()), added ? 0600u : 0644u);
        EXPECT_EQ(mode_of(rig.remote_folder()), added ? 0700u : 0755u);
    }
}

// A listener that nobody should call: a deployment refused locally must not reach the server.
class SilentListener {
public:
    SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }
    bool was_called() const {
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer >= 0) ::close(peer);
        return peer >= 0;
    }

private:
    int fd_;
    int port_ = 0;
};

TEST(DeployPublicKey, ALocalFileThatIsNoSinglePublicKeyIsRefusedBeforeConnecting) {
    test::TempHome home;
    SilentListener listener;
    auto c = config::default_config();
    c.servers.push_back(saved_server("idle", listener.port(), "nobody", "/nowhere/key"));
    ASSERT_TRUE(config::write_store(c));
    const auto dir = home.root() / "keys";
    write_file(dir / "blank.pub", " \n\t\n");
    write_file(dir / "two.pub", "ssh-ed25519 AAAA a\nssh-ed25519 BBBB b\n");
    write_file(dir / "private", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n-----END OPENSSH PRIVATE KEY-----\n");
    write_file(dir / "stolen.pub", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n-----END OPENSSH PRIVATE KEY-----\n");
    write_file(dir / "bad.pub", "ssh-ed25519 \xff\xfe\n");

    test::AppFixture fixture;
    const std::string window = "main";
    struct Case {
        const char* name;
        std::string key_path;
        std::string error;
    };
    const Case cases[] = {
        {"only blanks", (dir / "blank").string(), "public key file is empty"},
        {"two keys", (dir / "two.pub").string(), "public key file holds more than one line"},
        {"a private key named .pub", (dir / "stolen").string(), "public key file holds a private key"},
        {"no public file", (dir / "private").string(),
         "read " + (dir / "private.pub").string() + ": No such file or directory (os error 2)"},
        {"not UTF-8", (dir / "bad.pub").string(), "read " + (dir / "bad.pub").string() + ": stream did not contain valid UTF-8"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Json args = {{"serverId", "idle"}, {"keyPath", k.key_path}};
        auto r = test::call_command(key_deploy::deploy_public_key, fixture.app, window, args);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), k.error);
    }
    EXPECT_FALSE(listener.was_called());
}

TEST(DeployPublicKey, ServerAndConnectionErrorsPassUnchanged) {
    DeployRig rig;
    auto r = rig.deploy(rig.new_key().string(), "no such server");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "server not found");

    // A server whose key is not yet trusted: the page asks the user by the marker.
    ASSERT_TRUE(keys::known_hosts_forget("127.0.0.1", static_cast<std::uint16_t>(rig.sshd.port())));
    r = rig.deploy(rig.new_key().string());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("HOST_KEY_UNKNOWN:127.0.0.1:" + std::to_string(rig.sshd.port()) + ":ssh-ed25519 SHA256:"))
        << r.error();
    EXPECT_FALSE(fs::exists(rig.remote_folder()));
}

}  // namespace
}  // namespace quorvane::keys
