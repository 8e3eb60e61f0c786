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
#include <map>
#include <sstream>
#include <string_view>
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

// A passwd line with its sixth field, the home folder, replaced.
std::string with_home_field(const std::string& line, const std::string& home) {
    std::size_t start = 0;
    for (int field = 0; field < 5; ++field) {
        start = line.find(':', start);
        if (start == std::string::npos) return line;
        ++start;
    }
    const auto end = line.find(':', start);
    if (end == std::string::npos) return line;
    return line.substr(0, start) + home + line.substr(end);
}

// The account files as sshd sees them: the login user's home moved to `login_home`, so its shells
// run none of the real user's start-up files (which may wait on locks or take seconds), and the
// password user added when asked.
std::vector<std::pair<std::filesystem::path, std::filesystem::path>> account_files_for_sshd(
    const std::filesystem::path& dir, const std::string& login_user, const std::filesystem::path& login_home,
    bool with_test_user) {
    std::map<std::string, std::string> added;
    if (with_test_user) {
        auto hash = run_program({"/usr/bin/openssl", "passwd", "-6", "-stdin"}, std::string(Sshd::test_user_password) + "\n");
        if (hash.exit_code != 0) throw std::runtime_error("openssl passwd failed: " + hash.err);
        while (!hash.out.empty() && hash.out.back() == '\n') hash.out.pop_back();
        const std::string user = Sshd::test_user;
        const auto home = dir / "test-user-home";
        std::filesystem::create_directories(home);
        added = {
            {"/etc/passwd", user + ":x:54321:54321:Quorvane test:" + home.string() + ":/bin/sh\n"},
            {"/etc/shadow", user + ":" + hash.out + ":19000:0:99999:7:::\n"},
            {"/etc/group", user + ":x:54321:\n"},
        };
    }
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> binds;
    for (const char* original : {"/etc/passwd", "/etc/shadow", "/etc/group"}) {
        auto copy = dir / std::filesystem::path(original).filename();
        std::istringstream lines(read_text(original));
        std::ofstream out(copy);
        for (std::string line; std::getline(lines, line);) {
            if (std::string_view(original) == "/etc/passwd" && line.starts_with(login_user + ":")) {
                line = with_home_field(line, login_home.string());
            }
            out << line << "\n";
        }
        out << added[original];
        out.close();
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
            << "AuthorizedKeysFile " << (dir() / "authorized_keys").string()
            << (options.home_authorized_keys ? " .ssh/authorized_keys" : "") << "\n"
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
    if (options.test_user && !can_add_test_user()) throw std::runtime_error("the sshd test user needs root");
    if (::geteuid() == 0) {
        login_home_ = dir() / "login-home";
        std::filesystem::create_directories(login_home_);
        binds = account_files_for_sshd(dir(), user_, login_home_, options.test_user);
    } else {
        // Without root the account files cannot be swapped: the shells get the real home.
        login_home_ = ::getpwuid(::geteuid())->pw_dir;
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
