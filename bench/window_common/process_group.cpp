#include "window_common/process_group.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

namespace quorvane::bench {
namespace {

namespace fs = std::filesystem;

// Empty for a process that has gone meanwhile: reading its files then fails, and libstdc++ throws.
std::string read_all(const fs::path& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// "Pss:" of smaps_rollup, in bytes; 0 for a process that has gone.
std::size_t proportional_bytes(const fs::path& proc) {
    std::istringstream in(read_all(proc / "smaps_rollup"));
    for (std::string key; in >> key;) {
        std::size_t kib = 0;
        if (key == "Pss:" && in >> kib) return kib * 1024;
    }
    return 0;
}

bool has_tag(const fs::path& proc, const std::string& tag) {
    const std::string env = read_all(proc / "environ");
    for (std::size_t at = 0; at < env.size();) {
        const std::size_t end = env.find('\0', at);
        if (env.compare(at, (end == std::string::npos ? env.size() : end) - at, tag) == 0) return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

struct ProcStat {
    pid_t pid = -1;
    pid_t parent = -1;
    std::string name;
    double cpu_seconds = 0;
    std::size_t rss_bytes = 0;
    std::size_t pss_bytes = 0;
};

// The name sits in parentheses and may itself hold spaces; the fields after it are counted from there.
bool read_stat(const fs::path& proc, ProcStat& out) {
    const std::string stat = read_all(proc / "stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    out.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
    // From the state (field 3): the parent is field 4, utime 14, stime 15, rss 24.
    if (fields.size() < 22) return false;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    out.parent = static_cast<pid_t>(std::stol(fields[1]));
    out.cpu_seconds = (std::stod(fields[11]) + std::stod(fields[12])) / tick;
    out.rss_bytes = std::stoull(fields[21]) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return true;
}

// Every process, and whether it has the tag.
template <class F>
void for_each_process(const std::string& tag, F&& visit) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
        ProcStat stat;
        stat.pid = static_cast<pid_t>(std::stol(pid));
        if (!read_stat(entry.path(), stat)) continue;
        const bool tagged = has_tag(entry.path(), tag);
        if (tagged) stat.pss_bytes = proportional_bytes(entry.path());
        visit(stat, tagged);
    }
}

template <class F>
void for_each_tagged(const std::string& tag, F&& visit) {
    for_each_process(tag, [&](const ProcStat& p, bool tagged) {
        if (tagged) visit(p);
    });
}

}  // namespace

std::string new_group_tag() {
    std::random_device random;
    return "QUORVANE_BENCH_GROUP=" + std::to_string(::getpid()) + "-" + std::to_string(random());
}

GroupUsage group_usage(const std::string& tag, const std::set<std::string>& skip) {
    GroupUsage usage;
    for_each_tagged(tag, [&](const ProcStat& p) {
        if (skip.contains(p.name)) return;
        usage.cpu_seconds += p.cpu_seconds;
        usage.rss_bytes += p.rss_bytes;
        usage.pss_bytes += p.pss_bytes;
        usage.names.push_back(p.name);
        usage.rss_by_name[p.name] += p.rss_bytes;
        usage.pss_by_name[p.name] += p.pss_bytes;
        usage.cpu_by_name[p.name] += p.cpu_seconds;
    });
    return usage;
}

std::vector<pid_t> named_processes(const std::string& tag, const std::string& name) {
    std::set<pid_t> tagged;
    std::vector<ProcStat> named;
    for_each_process(tag, [&](const ProcStat& p, bool has) {
        if (has) tagged.insert(p.pid);
        if (p.name == name) named.push_back(p);
    });
    std::vector<pid_t> found;
    for (const auto& p : named) {
        if (tagged.contains(p.pid) || tagged.contains(p.parent)) found.push_back(p.pid);
    }
    return found;
}

std::size_t count_named(const std::string& tag, const std::string& name) { return named_processes(tag, name).size(); }

bool wait_for_named(const std::string& tag, const std::string& name, std::size_t n, std::chrono::milliseconds guard) {
    for (auto end = std::chrono::steady_clock::now() + guard; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        if (count_named(tag, name) >= n) return true;
    }
    return false;
}

void end_group(const std::string& tag) {
    for (int signal : {SIGTERM, SIGKILL}) {
        for (int look = 0; look < 40; ++look) {
            std::size_t left = 0;
            for_each_tagged(tag, [&](const ProcStat& p) {
                ++left;
                if (look == 0) ::kill(p.pid, signal);
            });
            if (left == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

std::string by_process(const GroupUsage& usage) {
    constexpr double mib = 1024.0 * 1024.0;
    char total[96];
    std::snprintf(total, sizeof total, "PSS %.1f MiB (RSS %.1f):", usage.pss_bytes / mib, usage.rss_bytes / mib);
    std::string text = total;
    for (const auto& [name, bytes] : usage.pss_by_name) {
        char part[128];
        std::snprintf(part, sizeof part, " %s %.1f (RSS %.1f)", name.c_str(), bytes / mib, usage.rss_by_name.at(name) / mib);
        text += part;
    }
    return text;
}

}  // namespace quorvane::bench
