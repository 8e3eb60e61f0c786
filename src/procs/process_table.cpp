/*
 * Turns the text files under /proc into process records. Two routes lead to a process tree: a scan
 * of the whole of /proc gives a flat table that descendants() links up by parent pid, while
 * read_process_subtree walks down from one pid through the kernel's children lists. Both routes
 * parse the same stat text, and a process that vanishes midway is left out rather than reported.
 * Nothing is kept between calls, so a result is gathered over a stretch of time and its rows need
 * not agree with each other.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "procs/procs.h"

namespace quorvane::procs {
namespace {

// True only when the whole text is one number, which is how "self" or "12a" is told from a pid. On
// false, `out` may still have been written: "12a" leaves 12 in it.
template <class T>
bool parse_number(std::string_view text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The fields after the name, split at single spaces as the kernel writes them.
std::vector<std::string_view> fields_after(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of(" \n", pos);
        if (end == std::string_view::npos) end = text.size();
        // Empty pieces are dropped, so the newline that ends the text adds no field.
        if (end > pos) fields.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

// A process that ends while its file is read makes the read fail: that is not an error here.
std::optional<std::string> read_small_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[1024];
    ssize_t n;
    // An interrupted read goes round again without appending; the loop ends with n at 0 for end of
    // file or below 0 for a real error.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (n < 0) return std::nullopt;
    return text;
}

struct DirClose {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

// The children of every thread of `pid`; none when the kernel keeps no such lists or `pid` is gone.
std::optional<std::vector<pid_t>> read_children(pid_t pid) {
    const std::string task = "/proc/" + std::to_string(pid) + "/task/";
    std::unique_ptr<DIR, DirClose> dir(::opendir(task.c_str()));
    if (!dir) return std::nullopt;
    // Stays empty until one children file could be read, which tells "no lists here" from a
    // process that simply has no children (an empty vector).
    std::optional<std::vector<pid_t>> children;
    while (dirent* entry = ::readdir(dir.get())) {
        pid_t tid = 0;
        if (!parse_number(std::string_view(entry->d_name), tid)) continue;
        auto text = read_small_file(task + entry->d_name + "/children");
        // A thread may end between the listing and this read; the other threads still count.
        if (!text) continue;
        if (!children) children.emplace();
        for (std::string_view field : fields_after(*text)) {
            pid_t child = 0;
            if (parse_number(field, child)) children->push_back(child);
        }
    }
    return children;
}

}  // namespace

// Traced on "42 (a) b) S 1 …": open is 2 and close is 8, the last parenthesis, so the name is the
// 4 bytes "a) b" and the fields start at "S".
std::optional<ProcessInfo> parse_stat(std::string_view text) {
    std::size_t open = text.find(" (");
    std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) return std::nullopt;
    ProcessInfo info;
    if (!parse_number(text.substr(0, open), info.pid)) return std::nullopt;
    info.name = std::string(text.substr(open + 2, close - open - 2));
    auto fields = fields_after(text.substr(close + 1));
    // state, ppid, pgrp, session, tty_nr, tpgid, flags, 4 fault counts, 4 times, priority, nice,
    // num_threads, itrealvalue, starttime
    constexpr std::size_t start_field = 19;
    // Counted from state as 0, the fault counts are 7 to 10, the times 11 to 14 and starttime 19,
    // so at least 20 fields must be there.
    if (fields.size() <= start_field || fields[0].size() != 1) return std::nullopt;
    info.state = fields[0][0];
    if (!parse_number(fields[1], info.ppid) || !parse_number(fields[2], info.pgrp) ||
        !parse_number(fields[3], info.session) || !parse_number(fields[start_field], info.start_ticks)) {
        return std::nullopt;
    }
    return info;
}

std::vector<ProcessInfo> read_process_table() {
    std::vector<ProcessInfo> table;
    std::unique_ptr<DIR, DirClose> dir(::opendir("/proc"));
    if (!dir) return table;
    while (dirent* entry = ::readdir(dir.get())) {
        pid_t pid = 0;
        if (!parse_number(std::string_view(entry->d_name), pid)) continue;
        if (auto text = read_small_file(std::string("/proc/") + entry->d_name + "/stat")) {
            if (auto info = parse_stat(*text)) table.push_back(std::move(*info));
        }
    }
    return table;
}

std::optional<std::vector<ProcessInfo>> read_process_subtree(pid_t root) {
    auto first = read_children(root);
    if (!first) return std::nullopt;
    std::vector<ProcessInfo> tree;
    std::set<pid_t> seen{root};  // a pid reused while the tree is read must not loop it
    std::vector<pid_t> pending = std::move(*first);
    while (!pending.empty()) {
        pid_t pid = pending.back();
        pending.pop_back();
        // Since `root` is in the set from the start, this also keeps it out of the result.
        if (!seen.insert(pid).second) continue;
        auto text = read_small_file("/proc/" + std::to_string(pid) + "/stat");
        auto info = text ? parse_stat(*text) : std::nullopt;
        // Skipped before its children are read, so the walk does not go on below it.
        if (!info || info->state == 'Z') continue;
        tree.push_back(std::move(*info));
        if (auto children = read_children(pid)) pending.insert(pending.end(), children->begin(), children->end());
    }
    return tree;
}

std::string read_command_line(pid_t pid, std::size_t max_bytes) {
    int fd = ::open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text(max_bytes, '\0');
    std::size_t got = 0;
    while (got < max_bytes) {
        ssize_t n = ::read(fd, text.data() + got, max_bytes - got);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a failed read both stop here and keep the bytes read so far.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    // A full buffer may end inside an argument. With a limit of 6, "ls", NUL, "-la", NUL is read
    // up to "-la" without its NUL and cut back to the 3 bytes of "ls" and its NUL.
    if (got == max_bytes) text.resize(text.find_last_of('\0') + 1);  // none: npos + 1 is 0
    return text;
}

std::vector<pid_t> descendants(const std::vector<ProcessInfo>& table, pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& p : table) {
        // A row that names itself as parent would become its own child.
        if (p.pid != p.ppid) children.emplace(p.ppid, p.pid);
    }
    std::vector<pid_t> out;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        pid_t parent = pending.back();
        pending.pop_back();
        auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            // While each pid has one row, it has one parent, so a loop the walk can reach must
            // pass through `root`; skipping `root` here is what ends it.
            if (it->second == root) continue;
            out.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return out;
}

}  // namespace quorvane::procs
