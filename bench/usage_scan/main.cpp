// The first full usage scan of a large corpus of Claude logs against a plain read of the same bytes
// split into lines, then the time of a rescan after one line is appended to one file.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "insight/usage_report.h"
#include "support/agent_home.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t corpus_files = 750;
constexpr std::size_t bytes_per_file = 1'400'000;  // about 1 GB in all

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Reads every file whole and cuts it into lines; the count keeps the work from being optimised away.
std::size_t read_and_split(const std::vector<fs::path>& paths, std::size_t& bytes) {
    std::size_t lines = 0;
    std::string buffer;
    for (const auto& p : paths) {
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        buffer.resize(fs::file_size(p));
        std::size_t filled = 0;
        for (ssize_t n; filled < buffer.size() && (n = ::read(fd, buffer.data() + filled, buffer.size() - filled)) > 0;) {
            filled += static_cast<std::size_t>(n);
        }
        ::close(fd);
        bytes += filled;
        for (const char* at = buffer.data(); const char* nl = static_cast<const char*>(std::memchr(at, '\n', buffer.data() + filled - at));
             at = nl + 1) {
            ++lines;
        }
    }
    return lines;
}

}  // namespace

int main() {
    quorvane::test::TempDir dir;
    ::setenv("HOME", dir.path().c_str(), 1);
    quorvane::test::AgentHome home(dir.path());
    auto now = std::chrono::system_clock::now();
    std::printf("generating %zu files of about %zu bytes...\n", corpus_files, bytes_per_file);
    auto paths = quorvane::test::generate_claude_corpus(home, now, corpus_files, bytes_per_file);

    std::size_t bytes = 0;
    auto start = Clock::now();
    std::size_t lines = read_and_split(paths, bytes);
    double plain_s = seconds_since(start);
    double mb = static_cast<double>(bytes) / 1e6;

    quorvane::insight::UsageCaches caches;
    start = Clock::now();
    auto report = caches.scan({"/work/p0", "/work/p3"});
    double scan_s = seconds_since(start);
    if (!report || report->total.messages != lines) {
        std::fprintf(stderr, "the scan counted %llu messages of %zu lines\n",
                     report ? static_cast<unsigned long long>(report->total.messages) : 0ull, lines);
        return 1;
    }

    quorvane::test::ClaudeLine extra{now, "msg_extra", "req_extra", "claude-opus-4", "/work/p0", 1, 1, 0, 0};
    quorvane::test::AgentHome::append(paths[corpus_files / 2], quorvane::test::claude_line(extra) + "\n", now);
    start = Clock::now();
    auto again = caches.scan({"/work/p0", "/work/p3"});
    double rescan_s = seconds_since(start);
    if (!again || again->total.messages != lines + 1) {
        std::fprintf(stderr, "the rescan did not count the appended line once\n");
        return 1;
    }

    double plain_rate = mb / plain_s, scan_rate = mb / scan_s;
    std::printf("corpus: %.1f MB in %zu files, %zu lines\n", mb, paths.size(), lines);
    std::printf("plain read and split: %.0f MB/s\n", plain_rate);
    std::printf("first usage scan:     %.0f MB/s\n", scan_rate);
    std::printf("rescan after one appended line: %.1f ms (target under 50 ms)\n", rescan_s * 1000);
    std::printf("ratio: %.2f\n", scan_rate / plain_rate);
    return 0;
}
