#include "insight/session_log.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "insight/detail/regular_file.h"
#include "insight/stores.h"
#include "util/os_error.h"
#include "util/unique_fd.h"

namespace quorvane::insight {
namespace {

namespace fs = std::filesystem;

std::string fd_link(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The final path of what `fd` refers to, every link resolved, as the kernel reports it.
std::expected<fs::path, int> final_path(int fd) {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(fd_link(fd).c_str(), buffer, sizeof buffer);
    if (n < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(n) == sizeof buffer) return std::unexpected(ENAMETOOLONG);
    return fs::path(std::string(buffer, static_cast<std::size_t>(n)));
}

// Compared component by component: ".claude-old" is not inside ".claude".
bool lies_within(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the empty name after a root's trailing "/"
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

bool inside_a_store(const fs::path& resolved, const fs::path& profile) {
    for (const char* store : {".claude", ".codex", ".gemini"}) {
        std::error_code ec;
        fs::path root = fs::canonical(profile / store, ec);
        if (!ec && lies_within(resolved, root)) return true;
    }
    return false;
}

std::string open_error(const std::string& path, const std::string& cause) { return "open " + path + ": " + cause; }

}  // namespace

std::expected<std::vector<SessionMessage>, std::string> session_log_read(const std::string& path) {
    auto profile = profile_dir();
    if (!profile) return std::unexpected(std::string("no home dir"));

    // Held only as a name first: nothing is opened for reading, so no device or FIFO outside the
    // stores is ever touched; the store check is made on the file this descriptor holds.
    util::UniqueFd held(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!held) return std::unexpected(open_error(path, util::last_os_error_text()));
    auto resolved = final_path(held.get());
    if (!resolved) return std::unexpected(open_error(path, util::os_error_text(resolved.error())));
    if (!inside_a_store(*resolved, *profile)) return std::unexpected(std::string("path outside agent session stores"));

    struct stat st {};
    if (::fstat(held.get(), &st) != 0) return std::unexpected(util::last_os_error_text());
    if (S_ISDIR(st.st_mode)) return std::unexpected(util::os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(open_error(path, "not a regular file"));

    // Opening the descriptor's own link reaches the same file, whatever its name points at now.
    util::UniqueFd fd(::open(fd_link(held.get()).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd) return std::unexpected(open_error(path, util::last_os_error_text()));
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(util::last_os_error_text());
    detail::OpenFile file{std::move(fd), static_cast<std::uint64_t>(st.st_size)};

    bool whole = file.size <= session_log_tail_bytes;
    auto bytes = detail::read_from(file, whole ? 0 : file.size - session_log_tail_bytes);
    if (!bytes) return std::unexpected(bytes.error());
    return parse_session_log(session_log_tail_text(*bytes, whole));
}

}  // namespace quorvane::insight
