#include "daemon_throughput/tmux_panes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <thread>

namespace quorvane::bench::daemon_rig {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned short client_cols = 200, client_rows = 60;

std::string read_command_output(const std::vector<std::string>& argv) {
    std::string command;
    for (const auto& a : argv) command += "'" + a + "' ";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) fail("cannot run " + argv[0]);
    std::string out;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A tmux client on a fresh pseudo-terminal of a fixed size; a thread drains what it draws.
class AttachedClient {
public:
    AttachedClient(const std::string& socket_name) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("no pseudo-terminal");
        const winsize size{client_rows, client_cols, 0, 0};
        ::ioctl(master_, TIOCSWINSZ, &size);
        const std::string slave = ::ptsname(master_);
        pid_ = ::fork();
        if (pid_ < 0) fail("cannot fork");
        if (pid_ == 0) {
            ::setsid();
            const int fd = ::open(slave.c_str(), O_RDWR);
            ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (fd > 2) ::close(fd);
            ::setenv("TERM", "xterm-256color", 1);
            ::execlp("tmux", "tmux", "-L", socket_name.c_str(), "attach-session", "-t", "bench",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        drain_ = std::thread([fd = master_] {
            static char buffer[1 << 16];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0 || (n < 0 && errno == EINTR)) continue;
                return;  // EIO: the client has gone
            }
        });
    }
    ~AttachedClient() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, &status, 0);
        }
        drain_.join();
        ::close(master_);
    }
    pid_t pid() const { return pid_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::thread drain_;
};

// Kills the server, and with it its panes, however the run ends.
struct ServerAtEnd {
    std::string socket_name;
    ~ServerAtEnd() {
        try {
            pid_t pid = spawn({"tmux", "-L", socket_name, "kill-server"});
            int status = 0;
            ::waitpid(pid, &status, 0);
        } catch (const BenchFailure&) {
            // Nothing more can be done here; the failure that matters is reported already.
        }
    }
};

}  // namespace

RunFigures run_tmux_panes(const fs::path& input, const fs::path& folder) {
    use_fresh_home(folder);
    const std::string name = "qv-bench";
    // Each pane waits on its own channel, which keeps a signal that comes before the wait.
    auto pane_command = [&](int n) {
        const std::string tmux = "tmux -L " + name;
        return tmux + " wait-for go" + std::to_string(n) + "; cat '" + input.string() + "'; " + tmux +
               " wait-for -S done" + std::to_string(n) + "; exec sleep 1000";
    };
    // Declared first so that it goes last: the server holds the client's terminal open, so the
    // client's output ends only once the server has gone.
    std::optional<AttachedClient> client;
    run_to_end({"tmux", "-L", name, "-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x",
                std::to_string(client_cols), "-y", std::to_string(client_rows), pane_command(1)},
               "tmux new-session");
    ServerAtEnd server{name};
    for (int n = 2; n <= panes; ++n) {
        run_to_end({"tmux", "-L", name, "split-window", "-t", "bench", pane_command(n)}, "tmux split-window");
        run_to_end({"tmux", "-L", name, "select-layout", "-t", "bench", "tiled"}, "tmux select-layout");
    }
    const pid_t server_pid = std::stoi(read_command_output({"tmux", "-L", name, "display-message", "-p", "#{pid}"}));
    client.emplace(name);
    const auto attach_deadline = Clock::now() + std::chrono::seconds(10);
    while (read_command_output({"tmux", "-L", name, "list-clients"}).empty()) {
        if (Clock::now() > attach_deadline) fail("the tmux client did not attach");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    const double cpu_before = cpu_seconds(server_pid) + cpu_seconds(client->pid());
    const auto started = Clock::now();
    std::vector<std::string> go = {"tmux", "-L", name};
    for (int n = 1; n <= panes; ++n) {
        if (n > 1) go.push_back(";");
        go.insert(go.end(), {"wait-for", "-S", "go" + std::to_string(n)});
    }
    run_to_end(go, "tmux wait-for -S");
    for (int n = 1; n <= panes; ++n) {
        run_to_end({"tmux", "-L", name, "wait-for", "done" + std::to_string(n)}, "tmux wait-for");
    }
    RunFigures figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    figures.cpu_seconds = cpu_seconds(server_pid) + cpu_seconds(client->pid()) - cpu_before;
    if (figures.seconds > std::chrono::duration<double>(run_limit).count()) fail("the tmux run took too long");
    return figures;
}

}  // namespace quorvane::bench::daemon_rig
