#include "daemon_throughput/daemon_panes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "child/stdio_child.h"
#include "util/base64.h"
#include "util/json.h"

namespace quorvane::bench::daemon_rig {
namespace {

using Clock = std::chrono::steady_clock;
using quorvane::Json;

const std::string end_mark = "END-OF-BENCH-MARK";

// `quorvane --stdio` on two pipes. Requests are written without blocking while its lines are read,
// so neither side can wait on the other with both pipes full.
class StdioLink {
public:
    explicit StdioLink(const std::string& binary) {
        auto child = start_stdio_child(binary, "--stdio");
        if (!child) fail(child.error());
        pid_ = child->pid;
        to_ = child->to_child;
        from_ = child->from_child;
        ::fcntl(to_, F_SETFL, ::fcntl(to_, F_GETFL) | O_NONBLOCK);
    }

    // A run that failed part-way leaves no host behind: it ends at the end of its input.
    ~StdioLink() {
        if (to_ >= 0) ::close(to_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (from_ >= 0) ::close(from_);
    }
    StdioLink(const StdioLink&) = delete;
    StdioLink& operator=(const StdioLink&) = delete;

    pid_t pid() const { return pid_; }

    int send(const std::string& cmd, const Json& args) {
        outgoing_ += Json{{"id", ++next_id_}, {"cmd", cmd}, {"args", args}}.dump();
        outgoing_ += '\n';
        flush();
        return next_id_;
    }

    // The next whole line, valid until the next call.
    std::string_view line(Clock::time_point deadline) {
        read_at_ = line_end_;
        if (read_at_ > 0 && read_at_ >= buffer_.size() / 2) {
            buffer_.erase(0, read_at_);
            scanned_ -= read_at_;
            read_at_ = 0;
        }
        for (;;) {
            if (const void* nl = std::memchr(buffer_.data() + scanned_, '\n', buffer_.size() - scanned_)) {
                const std::size_t at = static_cast<const char*>(nl) - buffer_.data();
                line_end_ = at + 1;
                scanned_ = line_end_;
                return std::string_view(buffer_).substr(read_at_, at - read_at_);
            }
            scanned_ = buffer_.size();
            wait_readable(deadline);
            const std::size_t had = buffer_.size();
            buffer_.resize(had + read_bytes);
            const ssize_t n = ::read(from_, buffer_.data() + had, read_bytes);
            buffer_.resize(had + (n > 0 ? std::size_t(n) : 0));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("quorvane --stdio ended early");
        }
    }

    // The answer to request `id`; the lines before it are passed over.
    Json call(const std::string& cmd, const Json& args) {
        const int id = send(cmd, args);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        for (;;) {
            const std::string_view text = line(deadline);
            if (!text.starts_with("{\"id\":")) continue;
            Json answer = Json::parse(text);
            if (answer.value("id", 0) == id) return answer;
        }
    }

    void finish() {
        flush_all();
        ::close(to_);
        to_ = -1;
        // Drain what it still writes, or it could block on a full pipe and never exit.
        static char sink[1 << 16];
        while (::read(from_, sink, sizeof sink) > 0) {
        }
        const pid_t pid = std::exchange(pid_, -1);
        require_clean_exit(pid, "quorvane --stdio");
        ::close(std::exchange(from_, -1));
    }

private:
    static constexpr std::size_t read_bytes = 1 << 20;

    void flush() {
        while (!outgoing_.empty()) {
            const ssize_t n = ::write(to_, outgoing_.data(), outgoing_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            if (n < 0) fail("quorvane --stdio stopped reading");
            outgoing_.erase(0, std::size_t(n));
        }
    }

    void flush_all() {
        while (!outgoing_.empty()) {
            pollfd p{to_, POLLOUT, 0};
            ::poll(&p, 1, 100);
            flush();
        }
    }

    void wait_readable(Clock::time_point deadline) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) fail("quorvane --stdio gave no answer in time");
            std::array<pollfd, 2> fds{pollfd{from_, POLLIN, 0}, pollfd{to_, POLLOUT, 0}};
            const int count = outgoing_.empty() ? 1 : 2;
            if (::poll(fds.data(), count, static_cast<int>(left.count())) < 0 && errno != EINTR) fail("poll failed");
            if (count == 2 && fds[1].revents) flush();
            if (fds[0].revents) return;
        }
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int next_id_ = 0;
    std::string outgoing_;
    std::string buffer_;
    std::size_t read_at_ = 0, line_end_ = 0, scanned_ = 0;
};

// The daemon program with the runtime folder of the current environment, up once its socket is there.
class Daemon {
public:
    Daemon(const std::string& binary, const fs::path& log) {
        pid_ = spawn({binary}, log);
        const fs::path socket = fs::path(std::getenv("QUORVANE_RUNTIME_DIR")) / "daemon.sock";
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!fs::exists(socket)) {
            if (Clock::now() > deadline) fail("the daemon did not make its socket; see " + log.string());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Where one pane's output stands.
struct Pane {
    std::string id;
    std::size_t bytes = 0;
    std::string seen;      // the decoded ends of the chunks so far, enough to find the mark across a boundary
    bool done = false;     // the mark has arrived
    bool counted = false;  // and the pane's end has been counted
};

std::string_view json_string_after(std::string_view text, std::string_view key) {
    auto start = text.find(key);
    if (start == std::string_view::npos) return {};
    start += key.size();
    return text.substr(start, text.find('"', start) - start);
}

// Counts one chunk and looks for the end mark in it; the consumer only counts and acknowledges,
// so it stays far faster than what it measures: only each chunk's two ends are decoded.
std::size_t take_chunk(Pane& pane, std::string_view b64) {
    const std::size_t padding = b64.ends_with("==") ? 2 : b64.ends_with("=") ? 1
                                                                             : 0;
    const std::size_t size = b64.size() / 4 * 3 - padding;
    pane.bytes += size;
    constexpr std::size_t end_chars = 32;  // 24 bytes: more than the mark
    if (b64.size() <= 2 * end_chars) {
        pane.seen += *util::base64_decode(b64);
    } else {
        pane.seen += *util::base64_decode(b64.substr(0, end_chars));
        if (pane.seen.find(end_mark) != std::string::npos) pane.done = true;
        pane.seen = *util::base64_decode(b64.substr(b64.size() - end_chars));
    }
    if (pane.seen.find(end_mark) != std::string::npos) pane.done = true;
    if (pane.seen.size() > end_mark.size()) pane.seen.erase(0, pane.seen.size() - end_mark.size());
    return size;
}

}  // namespace

RunFigures run_daemon_panes(const Programs& programs, const fs::path& input, const fs::path& folder) {
    use_fresh_home(folder);
    Daemon daemon(programs.daemon, folder / "daemon.log");
    StdioLink host(programs.app);
    if (Json a = host.call("save_settings", {{"settings", {{"useDaemon", true}}}}); !a.contains("ok")) {
        fail("save_settings: " + a.dump());
    }
    std::vector<Pane> panes_(panes);
    for (auto& pane : panes_) {
        Json a = host.call("local_connect", {{"params", {{"shell", "/bin/sh"}, {"cols", 80}, {"rows", 24}}}});
        if (!a["ok"].is_string()) fail("local_connect: " + a.dump());
        pane.id = a["ok"].get<std::string>();
        if (host.call("session_is_daemon", {{"sessionId", pane.id}})["ok"] != true) {
            fail("the shell is not held by the daemon");
        }
    }

    const double cpu_before = cpu_seconds(daemon.pid()) + cpu_seconds(host.pid());
    // The typed line holds "%s" where the output has "-", so only cat's end shows the mark.
    const std::string command = "cat '" + input.string() + "'; printf 'END%sOF-BENCH-MARK\\n' -\r";
    const auto started = Clock::now();
    for (const auto& pane : panes_) {
        host.send("ssh_send", {{"sessionId", pane.id}, {"b64", util::base64_encode(command)}});
    }
    const auto deadline = started + run_limit;
    std::size_t left = panes_.size();
    while (left > 0) {
        const std::string_view text = host.line(deadline);
        if (!text.starts_with("{\"event\":")) continue;
        const bool data = text.starts_with("{\"event\":\"ssh-data\"");
        if (!data && text.starts_with("{\"event\":\"ssh-closed\"")) fail("a shell ended early: " + std::string(text));
        if (!data) continue;
        const std::string_view id = json_string_after(text, "\"sessionId\":\"");
        Pane* pane = nullptr;
        for (auto& p : panes_) {
            if (p.id == id) pane = &p;
        }
        if (!pane) continue;
        const std::size_t size = take_chunk(*pane, json_string_after(text, "\"b64\":\""));
        host.send("ssh_ack", {{"sessionId", pane->id}, {"bytes", size}});
        if (pane->done && !pane->counted) {
            if (pane->bytes < file_bytes) {
                fail("only " + std::to_string(pane->bytes) + " bytes of " + std::to_string(file_bytes) + " arrived");
            }
            pane->counted = true;
            --left;
        }
    }
    RunFigures figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    figures.cpu_seconds = cpu_seconds(daemon.pid()) + cpu_seconds(host.pid()) - cpu_before;
    for (const auto& pane : panes_) host.send("ssh_disconnect", {{"sessionId", pane.id}});
    host.finish();
    return figures;
}

}  // namespace quorvane::bench::daemon_rig
