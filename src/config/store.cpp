#include "config/store.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/toml_form.h"
#include "util/atomic_file.h"
#include "util/os_error.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace quorvane::config {
namespace fs = std::filesystem;
namespace {

// Why the store lock that this thread holds lacks its cross-process part; empty while that part is
// held or no lock is held here. A lock lives and dies on one thread, as its mutex must be released
// by the thread that took it.
thread_local std::string folder_lock_failure;

fs::path config_base() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0]) return fs::path(home) / ".config";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0]) {
        return fs::path(pw->pw_dir) / ".config";
    }
    return ".";
}

// A servers.toml in a folder others may write to could be planted by them, so it is not taken
// as a portable installation.
std::optional<fs::path> portable_store() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    auto folder = exe.parent_path();
    struct stat file {
    }, dir{};
    if (::stat((folder / "servers.toml").c_str(), &file) != 0) return std::nullopt;
    if (::stat(folder.c_str(), &dir) != 0 || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::nullopt;
    return folder / "servers.toml";
}

std::string text_of(const fs::path& p) { return util::utf8_lossy(p.native()); }

std::expected<std::string, std::string> read_file_text(const fs::path& path) {
    auto fail = [&](const std::string& error) { return std::unexpected("read " + text_of(path) + ": " + error); };
    util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(util::last_os_error_text());
    std::string text;
    char buffer[65536];
    for (;;) {
        auto n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(util::last_os_error_text());
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!util::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

std::unexpected<std::string> step_failed(std::string_view step, const fs::path& p, const std::string& error) {
    return std::unexpected(std::string(step) + " " + text_of(p) + ": " + error);
}

}  // namespace

fs::path store_file_path() {
    if (auto portable = portable_store()) return *portable;
    auto folder = config_base() / "Quorvane";
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    // The folder holds known_hosts, keys and logs besides the document: nobody else may look in.
    ::mkdir(folder.c_str(), 0700);
    return folder / "servers.toml";
}

fs::path data_dir() {
    auto path = store_file_path();
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

std::expected<void, std::string> make_data_dir_private() {
    if (portable_store()) return {};
    const auto folder = data_dir();
    if (::chmod(folder.c_str(), 0700) != 0) return step_failed("chmod", folder, util::last_os_error_text());
    return {};
}

std::expected<Config, std::string> read_store() {
    const auto path = store_file_path();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only a file that is not there is a first start; anything else (no access, an I/O error)
        // must not make the next save replace the user's document with an empty one.
        if (errno == ENOENT || errno == ENOTDIR) return default_config();
        return std::unexpected("read " + text_of(path) + ": " + util::last_os_error_text());
    }
    auto text = read_file_text(path);
    if (!text) return std::unexpected(text.error());
    auto config = read_store_toml(*text);
    if (!config) return std::unexpected("parse " + text_of(path) + ": " + config.error());
    return std::move(*config);
}

std::expected<void, std::string> write_store(const Config& config) {
    auto text = write_store_toml(config);
    if (!text) return std::unexpected("serialize: " + text.error());
    if (auto back = read_store_toml(*text); !back) return std::unexpected("serialize: " + back.error());
    return atomic_write(store_file_path(), *text);
}

std::expected<void, std::string> atomic_write(const fs::path& target, std::string_view bytes) {
    // Unlocked, a second instance could write between this process's read and its write, and one
    // of the two changes would be lost without a word.
    if (!folder_lock_failure.empty()) return std::unexpected(folder_lock_failure);
    if (auto written = util::write_file_atomically(target, bytes, 0600); !written) {
        return std::unexpected(util::step_text(written.error()));
    }
    return {};
}

bool ensure_server_folders(Config& config) {
    std::set<std::string> seen;
    for (const auto& f : config.folders) seen.insert(f.name);
    bool appended = false;
    for (const auto& server : config.servers) {
        if (!server.folder || util::trim_white_space(*server.folder).empty()) continue;
        if (!seen.insert(*server.folder).second) continue;
        config.folders.push_back(Folder{*server.folder});
        appended = true;
    }
    return appended;
}

std::expected<Config, std::string> load_store() {
    StoreLock lock;
    auto config = read_store();
    if (!config) return config;
    bool changed = ensure_server_folders(*config);
    if (config->version < current_version) {
        config->settings.pasteWarnMultiline = true;
        config->version = current_version;
        changed = true;
    }
    if (changed) {
        if (auto written = write_store(*config); !written) return std::unexpected(written.error());
    }
    return config;
}

StoreLock::StoreLock() {
    // Created on first use and never destroyed; a holder that threw has released it on the way out.
    static std::mutex store_mutex;
    process_lock_ = std::unique_lock(store_mutex);
    // The lock is taken on the data folder itself, which always exists here, so a load that
    // changes nothing leaves nothing behind. Without it, reading still works but writing fails.
    const auto folder = data_dir();
    file_lock_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int locked = file_lock_fd_ < 0 ? -1 : 0;
    if (file_lock_fd_ >= 0) {
        while ((locked = ::flock(file_lock_fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
    }
    if (locked != 0) folder_lock_failure = "lock " + text_of(folder) + ": " + util::last_os_error_text();
}

StoreLock::~StoreLock() {
    folder_lock_failure.clear();
    if (file_lock_fd_ >= 0) ::close(file_lock_fd_);
}

}  // namespace quorvane::config
