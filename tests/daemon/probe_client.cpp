/*
 * Drives the daemon from tests: one part talks to its Unix socket, the other starts and stops its
 * process. Requests become control frames that are written in full. Replies go from recv into
 * decoder_ and leave through next_frame, which the event, output and close waits share, so text
 * that arrives during one wait stays in output_ for a later one. Each wait turns its guard into a
 * steady-clock deadline and hands down just the time left. DaemonProcess uses the client itself to
 * find out when the daemon accepts connections.
 */
#include "daemon/probe_client.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "proto/socket_path.h"
#include "support/build_paths.h"

namespace quorvane::test {

// A failed connect does not throw: fd_ goes back to -1 and connected() turns false, which lets the
// DaemonProcess constructor try again in a loop.
ProbeClient::ProbeClient(const std::filesystem::path& socket) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short, so the path stays null-terminated.
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

ProbeClient::~ProbeClient() {
    if (fd_ >= 0) ::close(fd_);
}

// Zero also stands for no connection or a failed ioctl, so it does not prove that the daemon has
// read everything.
std::size_t ProbeClient::unread_by_peer() const {
    int queued = 0;
    if (fd_ < 0 || ::ioctl(fd_, SIOCOUTQ, &queued) != 0) return 0;
    return static_cast<std::size_t>(queued);
}

void ProbeClient::write_all(std::string_view bytes) {
    // A send may take part of the bytes: if 60 of 100 go out, the next round sends the other 40.
    while (!bytes.empty() && fd_ >= 0) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and end the test
        // program.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // A failed send drops the rest silently; the caller notices through a later read.
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ProbeClient::send_raw(std::string_view bytes) { write_all(bytes); }

// Requests outside a session, such as Hello and Open, go out with an empty session id.
void ProbeClient::send(const std::string& session_id, const proto::DaemonRequest& request) {
    write_all(*proto::encode_frame({proto::FrameKind::control, session_id, proto::serialize_daemon_request(request)}));
}

void ProbeClient::send_input(const std::string& session_id, std::string_view bytes) {
    for (const auto& frame : proto::input_frames(session_id, bytes)) write_all(*proto::encode_frame(frame));
}

std::optional<proto::Frame> ProbeClient::next_frame(std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
        // Buffered frames come before the socket and the closed check: one recv can bring several
        // frames, and those received before a close are still handed out.
        auto next = decoder_.next();
        if (!next) throw std::runtime_error("bad frame from the daemon: " + next.error());
        if (*next) {
            if ((*next)->kind == proto::FrameKind::output) {
                // Text is stored and acknowledged here, whichever wait is reading. This must come
                // before the move below, which empties the frame.
                output_[(*next)->session_id] += (*next)->payload;
                // As the application's terminal does, so the daemon's pacing never holds the shell.
                send((*next)->session_id, proto::request::Ack{(*next)->payload.size()});
            }
            return std::move(**next);
        }
        if (peer_closed_ || fd_ < 0) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides
        // whether to stop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // End of stream and a read error both count as closed.
        if (n <= 0) {
            peer_closed_ = true;
            continue;
        }
        decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

// Events that do not match are consumed and gone, so wait for events in the order they arrive.
std::optional<std::pair<std::string, proto::Event>> ProbeClient::wait_event(
    const std::function<bool(const std::string&, const proto::Event&)>& match, std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto frame = next_frame(left);
        if (!frame) return std::nullopt;
        if (frame->kind != proto::FrameKind::control) continue;
        auto event = proto::read_daemon_event(frame->payload);
        if (!event) throw std::runtime_error("bad event from the daemon: " + event.error());
        if (match(frame->session_id, *event)) return std::pair{frame->session_id, std::move(*event)};
    }
}

bool ProbeClient::wait_output(const std::string& session_id, std::string_view text, std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    // The search covers everything collected so far, so it can succeed without reading, and it
    // finds text split over two frames, such as "hel" then "lo".
    while (output_[session_id].find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Events read here are discarded; a later wait_event will not see them.
        if (left.count() <= 0 || !next_frame(left)) return false;
    }
    return true;
}

bool ProbeClient::wait_closed(std::chrono::milliseconds guard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!peer_closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        next_frame(left);
    }
    return true;
}

std::string ProbeClient::greet_and_open(const std::string& shell, const std::string& cwd) {
    send("", proto::request::Hello{});
    // Open is sent after the Hello reply has arrived.
    if (!wait<proto::event::Hello>()) return {};
    send("", proto::request::Open{"req-1", shell, cwd, 80, 24, std::nullopt, {}, std::nullopt});
    auto opened = wait<proto::event::Opened>();
    return opened ? opened->id : std::string();
}

DaemonProcess::DaemonProcess(std::vector<std::string> args, const std::filesystem::path& log) {
    // execv takes the program path from argv[0], so it must come first.
    args.insert(args.begin(), build::quorvane_daemon());
    pid_ = ::fork();
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        if (!log.empty()) {
            // Append mode keeps what an earlier run logged. If the open fails, errors stay on the
            // test's own stream.
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) ::dup2(out, 2);
        }
        // These pointers refer into args, which must stay unchanged until execv.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // A hang guard only: the daemon listens well within this. A file left at the path by an
    // earlier run does not count; a connection does.
    for (int i = 0; i < 200 && !ProbeClient(socket()).connected(); ++i) {
        // 200 rounds of 25 ms give about 5 seconds of sleep. After that the constructor returns
        // without an error, and the test's own connect shows the failure.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

DaemonProcess::~DaemonProcess() {
    // After wait_exit has collected the process, pid_ is -1, and kill with -1 would signal every
    // process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // If SIGTERM has not worked after 5 seconds, SIGKILL follows, and the blocking waitpid leaves
    // no zombie.
    if (wait_exit(5s) == -1) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::filesystem::path DaemonProcess::socket() const { return proto::daemon_socket_path(); }

int DaemonProcess::wait_exit(std::chrono::milliseconds guard) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A collected pid can be reused by the system, so it is forgotten; a second call
            // returns -1.
            pid_ = -1;
            // Death by signal is reported the shell's way: SIGTERM, 15, gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

bool process_alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The program name in parentheses may itself hold spaces or parentheses, so the last one
    // counts: in "42 (a) b) S 1" the state S is two places after it.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

pid_t daemon_pid() {
    ProbeClient probe(proto::daemon_socket_path());
    if (!probe.connected()) return -1;
    probe.send("", proto::request::Hello{});
    auto hello = probe.wait<proto::event::Hello>(5s);
    return hello ? static_cast<pid_t>(hello->pid) : -1;
}

StopDaemonAtEnd::~StopDaemonAtEnd() {
    const pid_t pid = daemon_pid();
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // This process may not be the daemon's parent, so it polls /proc instead of calling waitpid,
    // for about 5 seconds at most.
    for (int i = 0; i < 100 && process_alive(pid); ++i) std::this_thread::sleep_for(50ms);
}

}  // namespace quorvane::test
