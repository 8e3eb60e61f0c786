// Key files read without a server: PuTTY files checked by their MAC, and never a passphrase prompt.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "key_fixtures.h"
#include "ssh/detail/private_key.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace quorvane::ssh::detail {
namespace {

using test::read_file;

using test::TempDir;

std::string load_error(const std::filesystem::path& path, std::optional<std::string> passphrase) {
    auto key = load_private_key(path, passphrase);
    return key ? std::string("loaded") : key.error();
}

TEST(PuttyKeys, PassphraseAndMacDecide) {
    TempDir dir;
    auto v3 = test::ppk_key(dir.path(), "v3", "ed25519", "pw", "version=3,parallelism=3,passes=1");
    auto v2 = test::ppk_key(dir.path(), "v2", "rsa", "pw", "version=2");
    auto plain = test::ppk_key(dir.path(), "plain", "ed25519", "", "version=3");

    EXPECT_EQ(load_error(v3.path, "pw"), "loaded");
    EXPECT_EQ(load_error(v2.path, "pw"), "loaded");
    EXPECT_EQ(load_error(plain.path, std::nullopt), "loaded");
    // A passphrase given for an unencrypted file is not used.
    EXPECT_EQ(load_error(plain.path, "ignored"), "loaded");

    const std::string wrong = "wrong passphrase or damaged PuTTY key file (MAC check failed)";
    EXPECT_EQ(load_error(v3.path, "nope"), wrong);
    EXPECT_EQ(load_error(v2.path, "nope"), wrong);
    EXPECT_EQ(load_error(v3.path, std::nullopt), "the key is encrypted and no passphrase was given");

    // A changed comment breaks the MAC, as any edit of the file must.
    auto text = read_file(plain.path);
    auto at = text.find("Comment: ");
    text.insert(at + 9, "x");
    auto tampered = dir.path() / "tampered.ppk";
    std::ofstream(tampered) << text;
    EXPECT_EQ(load_error(tampered, std::nullopt), "damaged PuTTY key file (MAC check failed)");

    auto v1 = dir.path() / "v1.ppk";
    std::ofstream(v1) << "PuTTY-User-Key-File-1: ssh-rsa\nEncryption: none\n";
    EXPECT_EQ(load_error(v1, std::nullopt), "unsupported PuTTY key file version (only formats 2 and 3 are read)");
}

// Runs the load in a child whose controlling terminal is a fresh PTY, where the crypto library
// would prompt if it were asked to. The child reports through a pipe; a prompt shows on the PTY.
struct TerminalRun {
    std::string result;
    std::string terminal_output;
    bool finished = false;
};

TerminalRun load_under_terminal(const std::filesystem::path& key) {
    int result_pipe[2];
    if (::pipe2(result_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty");
    if (pid == 0) {
        ::close(result_pipe[0]);
        auto text = load_error(key, std::nullopt);
        (void)!::write(result_pipe[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(result_pipe[1]);
    TerminalRun run;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[512];
    while (std::chrono::steady_clock::now() < guard) {
        pollfd fds[2] = {{result_pipe[0], POLLIN, 0}, {master, POLLIN, 0}};
        ::poll(fds, 2, 100);
        if (fds[1].revents & POLLIN) {
            auto n = ::read(master, buffer, sizeof buffer);
            if (n > 0) run.terminal_output.append(buffer, static_cast<std::size_t>(n));
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            ssize_t n;
            while ((n = ::read(result_pipe[0], buffer, sizeof buffer)) > 0) run.result.append(buffer, static_cast<std::size_t>(n));
            run.finished = true;
            break;
        }
    }
    if (!run.finished) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(result_pipe[0]);
    ::close(master);
    return run;
}

TEST(PrivateKeys, EncryptedKeyWithoutPassphraseFailsAtOnceEvenUnderATerminal) {
    TempDir dir;
    const std::string pw = "pw";
    const test::KeyFixture keys[] = {
        test::openssh_key(dir.path(), "openssh", "ed25519", pw),
        test::openssl_key(dir.path(), "pkcs8",
                          {"/usr/bin/openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                           "-aes-256-cbc", "-pass", "pass:" + pw},
                          pw),
        test::openssl_key(dir.path(), "pkcs1",
                          {"/usr/bin/openssl", "genrsa", "-traditional", "-aes128", "-passout", "pass:" + pw, "2048"}, pw),
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        auto run = load_under_terminal(key.path);
        ASSERT_TRUE(run.finished) << "waited on the terminal: " << run.terminal_output;
        EXPECT_EQ(run.result, "the key is encrypted and no passphrase was given");
        EXPECT_EQ(run.terminal_output, "");
    }
}

}  // namespace
}  // namespace quorvane::ssh::detail
