#pragma once
// A plain blocking client of the daemon socket for tests: it sends requests and input, and reads
// frames with a hang guard, keeping every session's output as it arrives.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "proto/frame.h"
#include "proto/messages.h"

namespace quorvane::test {

using namespace std::chrono_literals;

class ProbeClient {
public:
    explicit ProbeClient(const std::filesystem::path& socket);
    ~ProbeClient();
    ProbeClient(const ProbeClient&) = delete;
    ProbeClient& operator=(const ProbeClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Bytes sent that the daemon has not read yet.
    std::size_t unread_by_peer() const;
    void send(const std::string& session_id, const proto::DaemonRequest& request);
    void send_input(const std::string& session_id, std::string_view bytes);
    void send_raw(std::string_view bytes);

    // The next frame; none when the daemon closed the connection or the guard ran out.
    std::optional<proto::Frame> next_frame(std::chrono::milliseconds guard = 10s);
    // Reads until an event with its frame's session id matches; output on the way is kept.
    std::optional<std::pair<std::string, proto::Event>> wait_event(
        const std::function<bool(const std::string&, const proto::Event&)>& match, std::chrono::milliseconds guard = 10s);
    template <class E>
    std::optional<E> wait(std::chrono::milliseconds guard = 10s) {
        auto got = wait_event([](const std::string&, const proto::Event& e) { return std::holds_alternative<E>(e); },
                              guard);
        if (!got) return std::nullopt;
        return std::get<E>(got->second);
    }
    // Reads until the session's output holds `text`; true when it does.
    bool wait_output(const std::string& session_id, std::string_view text, std::chrono::milliseconds guard = 10s);
    // True once the daemon has closed this connection (reads end of stream within the guard).
    bool wait_closed(std::chrono::milliseconds guard = 10s);

    std::string& output(const std::string& session_id) { return output_[session_id]; }
    bool peer_closed() const { return peer_closed_; }

    // hello, then open `shell` in `cwd`: the new session's id (empty on failure).
    std::string greet_and_open(const std::string& shell, const std::string& cwd = "/");

private:
    void write_all(std::string_view bytes);
    int fd_ = -1;
    proto::FrameDecoder decoder_;
    std::map<std::string, std::string> output_;
    bool peer_closed_ = false;
};

// The real daemon program, started with the test's environment and stopped when the fixture goes.
class DaemonProcess {
public:
    // The program's log goes to `log` when given, else to the test's own error output.
    explicit DaemonProcess(std::vector<std::string> args = {}, const std::filesystem::path& log = {});
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::filesystem::path socket() const;
    // Waits for the program to end by itself; its exit status, or -1 when the guard ran out.
    int wait_exit(std::chrono::milliseconds guard = 10s);

private:
    pid_t pid_ = -1;
};

// True while /proc shows the process and it is not a zombie.
bool process_alive(pid_t pid);

// The pid of the daemon serving the test's socket, asked the way a client asks; -1 without one.
pid_t daemon_pid();

// Ends a daemon that a host started detached, so no test leaves one behind.
struct StopDaemonAtEnd {
    ~StopDaemonAtEnd();
};

}  // namespace quorvane::test
