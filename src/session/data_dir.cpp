#include "session/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace quorvane::session {
namespace {

std::filesystem::path home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
    return ".";
}

std::filesystem::path config_home() {
    // A relative value is ignored, as the XDG rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    return home_dir() / ".config";
}

}  // namespace

std::filesystem::path data_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = exe.parent_path();
        if (std::filesystem::is_regular_file(beside / "servers.toml", ec)) return beside;
    }
    return config_home() / "Quorvane";
}

}  // namespace quorvane::session
