#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace quorvane::test {

struct SshdOptions {
    // Lines put before the fixture's own in the generated sshd_config, so they win (sshd keeps the
    // first value of a keyword), e.g. "PasswordAuthentication yes".
    std::vector<std::string> extra_config;
    // Adds the password user `Sshd::test_user` that only this sshd sees, in its copies of passwd,
    // shadow and group. Needs root (see can_add_test_user).
    bool test_user = false;
    // Also accepts the keys in the login home's .ssh/authorized_keys, as a stock sshd does.
    bool home_authorized_keys = false;
    // What serves the "sftp" subsystem: sshd's own, or the command line of another SFTP server;
    // empty: the server has none and refuses it.
    std::string sftp_subsystem = "internal-sftp";
};

// Debian's independent SFTP server (package gesftpserver), for tests that must hold on more than
// one server's habits.
inline constexpr const char* green_end_sftp_server = "/usr/libexec/gesftpserver";

// A real OpenSSH sshd on 127.0.0.1 on a free port, with its own host keys, config and an
// authorized client key in a temporary folder. It runs in a mount namespace of its own (under a user
// namespace when not root) over a copy of /etc/passwd that moves the login user's home into that
// folder, so no session reads or writes the real user's files. Where the kernel refuses those
// namespaces the constructor ends the running test as skipped. Stopped when the fixture goes.
class Sshd {
public:
    explicit Sshd(SshdOptions options = {});
    ~Sshd();
    Sshd(const Sshd&) = delete;
    Sshd& operator=(const Sshd&) = delete;

    static constexpr const char* test_user = "quorvanetest";
    static constexpr const char* test_user_password = "correct horse 7";
    // The host's own account files never change: the test user exists inside sshd's namespace only.
    static bool can_add_test_user();

    int port() const { return port_; }
    // The listening sshd.
    pid_t pid() const { return pid_; }
    // The processes serving this sshd's open connections: those holding an established TCP socket on
    // its port. Not always the listener's children: as a normal user sshd leaves them to init.
    std::vector<pid_t> connection_processes() const;
    const std::string& user() const { return user_; }
    // The login user's home as this sshd's sessions see it: a folder of the fixture's own.
    const std::filesystem::path& login_home() const { return login_home_; }
    // The authorized client key, unencrypted OpenSSH format; its public half is beside it with ".pub".
    std::filesystem::path client_key() const { return dir_.path() / "client_ed25519"; }
    std::filesystem::path host_key() const { return dir_.path() / "ssh_host_ed25519_key"; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    // What sshd logged so far.
    std::string log() const;

private:
    TempDir dir_;
    std::string user_;
    std::filesystem::path login_home_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A TCP port on 127.0.0.1 that nobody listened on a moment ago.
int free_loopback_port();

}  // namespace quorvane::test
