#include "support/sshd_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/run_program.h"

namespace quorvane::test {
namespace {

constexpr auto sshd_start_guard = std::chrono::seconds(20);

void keygen(const std::filesystem::path& path) {
    auto r = run_program({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "quorvane-test", "-f", path.string()}, "");
    if (r.exit_code != 0) throw std::runtime_error("ssh-keygen failed: " + r.err);
}

std::string current_user() {
    passwd* pw = ::getpwuid(::geteuid());
    if (!pw) throw std::runtime_error("no passwd entry for the current user");
    return pw->pw_name;
}

// sshd is ready once it sends its version banner.
bool answers_with_banner(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        timeval tv{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buffer[8] = {};
        ok = ::recv(fd, buffer, 4, MSG_WAITALL) == 4 && std::string(buffer, 4) == "SSH-";
    }
    ::close(fd);
    return ok;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Copies of the host's account files with the test user added, to bind over the originals.
std::vector<std::pair<std::filesystem::path, std::filesystem::path>> account_files_with_test_user(
    const std::filesystem::path& dir) {
    auto hash = run_program({"/usr/bin/openssl", "passwd", "-6", "-stdin"}, std::string(Sshd::test_user_password) + "\n");
    if (hash.exit_code != 0) throw std::runtime_error("openssl passwd failed: " + hash.err);
    while (!hash.out.empty() && hash.out.back() == '\n') hash.out.pop_back();
    const std::string user = Sshd::test_user;
    const auto home = dir / "test-user-home";
    std::filesystem::create_directories(home);
    const std::pair<const char*, std::string> added[] = {
        {"/etc/passwd", user + ":x:54321:54321:Quorvane test:" + home.string() + ":/bin/sh\n"},
        {"/etc/shadow", user + ":" + hash.out + ":19000:0:99999:7:::\n"},
        {"/etc/group", user + ":x:54321:\n"},
    };
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> binds;
    for (const auto& [original, line] : added) {
        auto copy = dir / std::filesystem::path(original).filename();
        std::string text = read_text(original);
        if (!text.empty() && text.back() != '\n') text += '\n';
        std::ofstream(copy) << text << line;
        std::filesystem::permissions(copy, std::filesystem::status(original).permissions());
        binds.emplace_back(copy, original);
    }
    return binds;
}

}  // namespace

bool Sshd::can_add_test_user() { return ::geteuid() == 0; }

std::string Sshd::log() const { return read_text(dir() / "sshd.log"); }

int free_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

Sshd::Sshd(SshdOptions options) : user_(current_user()) {
    keygen(host_key());
    keygen(client_key());
    std::filesystem::copy_file(client_key().string() + ".pub", dir() / "authorized_keys");

    // sshd refuses to start as root without its privilege-separation folder, which only a
    // service manager creates.
    if (::geteuid() == 0) std::filesystem::create_directories("/run/sshd");

    port_ = free_loopback_port();
    const auto config = dir() / "sshd_config";
    {
        std::ofstream out(config);
        for (const auto& line : options.extra_config) out << line << "\n";
        out << "ListenAddress 127.0.0.1\n"
            << "Port " << port_ << "\n"
            << "HostKey " << host_key().string() << "\n"
            << "PidFile " << (dir() / "sshd.pid").string() << "\n"
            << "AuthorizedKeysFile " << (dir() / "authorized_keys").string() << "\n"
            << "StrictModes no\n"
            << "UsePAM no\n"
            << "PermitRootLogin yes\n"
            << "PasswordAuthentication no\n"
            << "KbdInteractiveAuthentication no\n"
            << "AllowTcpForwarding yes\n"
            << "AllowAgentForwarding yes\n"
            << "Subsystem sftp internal-sftp\n"
            << "LogLevel ERROR\n";
    }
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> binds;
    if (options.test_user) {
        if (!can_add_test_user()) throw std::runtime_error("the sshd test user needs root");
        binds = account_files_with_test_user(dir());
    }

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        std::string log = (dir() / "sshd.log").string();
        if (!binds.empty()) {
            if (::unshare(CLONE_NEWNS) != 0) ::_exit(126);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(126);
            for (const auto& [copy, original] : binds) {
                if (::mount(copy.c_str(), original.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(126);
            }
        }
        ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config.c_str(), "-E", log.c_str(), nullptr);
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + sshd_start_guard;
    while (!answers_with_banner(port_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("sshd exited at start (status " + std::to_string(status) + "): " + log());
        }
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("sshd did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Sshd::~Sshd() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

}  // namespace quorvane::test
