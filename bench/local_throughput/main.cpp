// A local shell's output rate against the pseudo-terminal's own. (a) `quorvane --stdio` runs a
// local shell that cats a 200 MiB file while this consumer acknowledges every "ssh-data" at once,
// as the page does; (b) the same cat runs on a bare pseudo-terminal read by a minimal loop. Prints
// the median rate of each over alternating rounds in MiB/s, the machine's load, and (a) ÷ (b).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <cerrno>
#include <string>

#include "child/exit_failure.h"
#include "child/stdio_child.h"
#include "inputs/build_log.h"
#include "rounds/rounds.h"
#include "util/base64.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorvane::Json;

constexpr std::size_t file_bytes = 200u * 1024 * 1024;
constexpr double mib = 1024.0 * 1024.0;
constexpr int rounds = 3;
const std::string end_mark = "END-OF-BENCH-MARK";

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "local_throughput: %s\n", what.c_str());
    std::exit(1);
}

void require_clean_exit(pid_t pid, const std::string& who) {
    if (auto failure = quorvane::bench::exit_failure(pid, who)) fail(*failure);
}

// (b): cat on a fresh pseudo-terminal, read until the terminal reports its end.
double bare_pty_rate(const fs::path& input) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) fail("no pseudo-terminal");
    std::string slave = ::ptsname(master);
    auto started = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        int fd = ::open(slave.c_str(), O_RDWR);
        ::ioctl(fd, TIOCSCTTY, 0);
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        if (fd > 2) ::close(fd);
        ::execl("/bin/cat", "cat", input.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::size_t total = 0;
    static char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) total += std::size_t(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;  // EIO: the last holder of the terminal's other side has gone
    }
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    require_clean_exit(pid, "cat");
    ::close(master);
    return total / mib / seconds;
}

class StdioHost {
public:
    explicit StdioHost(const fs::path& home) {
        // Its own HOME and XDG folders: the run touches none of the user's data.
        for (const char* name : {"home", "config", "data", "runtime"}) fs::create_directories(home / name);
        ::setenv("HOME", (home / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("QUORVANE_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        auto child = quorvane::bench::start_stdio_child(QUORVANE_BINARY, "--stdio");
        if (!child) fail(child.error());
        pid_ = child->pid;
        to_ = child->to_child;
        from_ = child->from_child;
    }

    void send(const std::string& cmd, Json args) {
        std::string line = Json{{"id", ++next_id_}, {"cmd", cmd}, {"args", std::move(args)}}.dump() + "\n";
        for (std::size_t done = 0; done < line.size();) {
            ssize_t n = ::write(to_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("the host stopped reading");
            done += std::size_t(n);
        }
    }
    int last_id() const { return next_id_; }

    // The next whole line from the host.
    std::string line() {
        for (;;) {
            if (auto nl = pending_.find('\n', scanned_); nl != std::string::npos) {
                std::string text = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                scanned_ = 0;
                return text;
            }
            scanned_ = pending_.size();
            static char buffer[1 << 20];
            ssize_t n = ::read(from_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("the host ended early");
            pending_.append(buffer, std::size_t(n));
        }
    }

    void finish() {
        ::close(to_);
        require_clean_exit(pid_, "quorvane --stdio");
        ::close(from_);
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int next_id_ = 0;
    std::string pending_;
    std::size_t scanned_ = 0;
};

// (a): the same cat in a local shell of the program, every chunk acknowledged as it arrives.
double program_rate(const fs::path& input, const fs::path& home) {
    StdioHost host(home);
    host.send("local_connect", {{"params", {{"shell", "/bin/sh"}}}});
    int connect_id = host.last_id();
    std::string session;
    while (session.empty()) {
        Json line = Json::parse(host.line());
        if (line.value("id", 0) != connect_id) continue;
        if (!line.contains("ok")) fail("local_connect: " + line.dump());
        session = line["ok"].get<std::string>();
    }
    // The typed line holds "%s" where the output has "-", so only cat's end shows the mark.
    std::string command = "cat '" + input.string() + "'; printf 'END%sOF-BENCH-MARK\\n' -\r";
    auto started = Clock::now();
    host.send("ssh_send", {{"sessionId", session}, {"b64", quorvane::util::base64_encode(command)}});
    std::size_t total = 0;
    std::string seen;  // the decoded ends of the chunks so far, enough to find the mark across a boundary
    const std::string b64_key = "\"b64\":\"";
    for (;;) {
        std::string text = host.line();
        if (text.find("\"ssh-data\"") == std::string::npos) continue;
        auto start = text.find(b64_key);
        if (start == std::string::npos) continue;
        start += b64_key.size();
        std::string_view b64 = std::string_view(text).substr(start, text.find('"', start) - start);
        // The consumer only counts and acknowledges, so it stays far faster than the program it measures:
        // the size comes from the text's length, and only each chunk's two ends are decoded.
        std::size_t padding = b64.ends_with("==") ? 2 : b64.ends_with("=") ? 1
                                                                           : 0;
        std::size_t size = b64.size() / 4 * 3 - padding;
        total += size;
        host.send("ssh_ack", {{"sessionId", session}, {"bytes", size}});
        constexpr std::size_t end_chars = 32;  // 24 bytes: more than the mark
        if (b64.size() <= 2 * end_chars) {
            seen += *quorvane::util::base64_decode(b64);
        } else {
            seen += *quorvane::util::base64_decode(b64.substr(0, end_chars));
            if (seen.find(end_mark) != std::string::npos) break;
            seen = *quorvane::util::base64_decode(b64.substr(b64.size() - end_chars));
        }
        if (seen.find(end_mark) != std::string::npos) break;
        if (seen.size() > end_mark.size()) seen.erase(0, seen.size() - end_mark.size());
    }
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    host.send("ssh_disconnect", {{"sessionId", session}});
    host.finish();
    return total / mib / seconds;
}

}  // namespace

int main() {
    char folder_template[] = "/tmp/quorvane-local-throughput-XXXXXX";
    if (!::mkdtemp(folder_template)) fail("no temporary folder");
    fs::path folder = folder_template;
    fs::path input = folder / "input.txt";
    if (!quorvane::bench::write_build_log(input, file_bytes)) fail("cannot write " + input.string());
    std::vector<double> bare_rates, program_rates;
    for (int round = 0; round < rounds; ++round) {
        bare_rates.push_back(bare_pty_rate(input));
        program_rates.push_back(program_rate(input, folder / ("round-" + std::to_string(round))));
        std::printf("round %d: bare %.1f MiB/s, quorvane %.1f MiB/s; load %s\n", round + 1, bare_rates.back(),
                    program_rates.back(), quorvane::bench::load_average().c_str());
    }
    const double bare = quorvane::bench::median(bare_rates), program = quorvane::bench::median(program_rates);
    quorvane::bench::print_load();
    std::printf("bare pseudo-terminal: %.1f MiB/s (median of %d)\n", bare, rounds);
    std::printf("quorvane --stdio local shell: %.1f MiB/s (median of %d)\n", program, rounds);
    std::printf("ratio: %.2f\n", program / bare);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
