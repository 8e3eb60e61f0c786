#include "support/sshd_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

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
// neither run nor write any of the real user's files, and the password user added when asked.
std::vector<std::pair<std::filesystem::path, std::filesystem::path>> account_files_for_sshd(
    const std::filesystem::path& dir, const std::string& login_user, const std::filesystem::path& login_home,
    bool with_test_user) {
    std::map<std::string, std::string> added;
    std::vector<const char*> originals{"/etc/passwd"};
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
        originals.insert(originals.end(), {"/etc/shadow", "/etc/group"});
    }
    // In a user namespace of our own the tty group has no mapping, so a pty looks foreign to sshd,
    // which then fails to give it to that group; without the group it keeps the pty in the user's.
    const bool drop_tty_group = ::geteuid() != 0;
    if (drop_tty_group) originals.push_back("/etc/group");
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> binds;
    for (const char* original : originals) {
        auto copy = dir / std::filesystem::path(original).filename();
        std::istringstream lines(read_text(original));
        std::ofstream out(copy);
        for (std::string line; std::getline(lines, line);) {
            if (std::string_view(original) == "/etc/passwd" && line.starts_with(login_user + ":")) {
                line = with_home_field(line, login_home.string());
            }
            if (drop_tty_group && std::string_view(original) == "/etc/group" && line.starts_with("tty:")) continue;
            out << line << "\n";
        }
        out << added[original];
        out.close();
        std::filesystem::permissions(copy, std::filesystem::status(original).permissions());
        binds.emplace_back(copy, original);
    }
    return binds;
}

// What the forked child writes into /proc/self to become itself again inside a new user namespace:
// the same uid and gid, mapped one to one, so sshd runs unprivileged exactly as it would outside.
struct SameIdentityMaps {
    std::string uid_map = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    std::string gid_map = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
};

// Async-signal-safe: runs between fork and exec.
bool write_proc_file(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of the child's own, so binds over the account files are seen by it and its
// children only. Without root it first needs a user namespace, which the kernel may refuse.
// Async-signal-safe: runs between fork and exec.
bool enter_private_mounts(const SameIdentityMaps& maps) {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        if (!write_proc_file("/proc/self/setgroups", "deny")) return false;
        if (!write_proc_file("/proc/self/uid_map", maps.uid_map)) return false;
        if (!write_proc_file("/proc/self/gid_map", maps.gid_map)) return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

constexpr int exit_no_private_mounts = 125;

// Ends the running test as skipped from any depth, its own fixture's constructor included: gtest
// takes an AssertionException for a result already recorded, and the skip is that result.
[[noreturn]] void skip_running_test(const std::string& reason) {
    [&] { GTEST_SKIP() << reason; }();
    throw testing::AssertionException(
        testing::TestPartResult(testing::TestPartResult::kSkip, __FILE__, __LINE__, reason.c_str()));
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
            << "LogLevel ERROR\n";
        if (!options.sftp_subsystem.empty()) out << "Subsystem sftp " << options.sftp_subsystem << "\n";
    }
    if (options.test_user && !can_add_test_user()) throw std::runtime_error("the sshd test user needs root");
    if (options.test_user) {
        // sshd reads the authorized key as the user logging in; the folder's other files keep their
        // own modes, the keys 0600.
        namespace fs = std::filesystem;
        fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(dir() / "authorized_keys", fs::perms(0644));
    }
    login_home_ = dir() / "login-home";
    std::filesystem::create_directories(login_home_);
    const auto binds = account_files_for_sshd(dir(), user_, login_home_, options.test_user);
    const SameIdentityMaps maps;
    const std::string log_path = (dir() / "sshd.log").string();

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        if (!enter_private_mounts(maps)) ::_exit(exit_no_private_mounts);
        for (const auto& [copy, original] : binds) {
            if (::mount(copy.c_str(), original.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(126);
        }
        ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config.c_str(), "-E", log_path.c_str(), nullptr);
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + sshd_start_guard;
    while (!answers_with_banner(port_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (WIFEXITED(status) && WEXITSTATUS(status) == exit_no_private_mounts) {
                skip_running_test(
                    "the kernel refuses this user a user and mount namespace, without which sshd's "
                    "sessions would run in the real home");
            }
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

std::vector<pid_t> Sshd::connection_processes() const {
    // Sockets in /proc/net/tcp*: "sl local_address rem_address st … inode", addresses as HEX:PORT,
    // state 01 for an established connection.
    std::vector<std::string> sockets;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const auto colon = local.rfind(':');
            if (colon == std::string::npos || state != "01") continue;
            if (std::stoi(local.substr(colon + 1), nullptr, 16) == port_) sockets.push_back("socket:[" + inode + "]");
        }
    }
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const auto name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ec)) {
            const auto target = std::filesystem::read_symlink(fd.path(), ec).string();
            if (std::find(sockets.begin(), sockets.end(), target) == sockets.end()) continue;
            found.push_back(std::stoi(name));
            break;
        }
    }
    return found;
}

}  // namespace quorvane::test
