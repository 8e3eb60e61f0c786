/*
 * Turns a saved key path into a file path by trying a fixed order of base folders, with the
 * existence checks reporting no errors of their own.
 */
#include "keys/key_path.h"

#include <cstdlib>
#include <system_error>

#include "config/store.h"
#include "util/utf8.h"

namespace quorvane::keys {
namespace {

// An empty path means the link couldn't be read, and resolve_key_path then skips this folder.
std::filesystem::path program_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

bool file_exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

}  // namespace

std::filesystem::path resolve_key_path(std::string_view key_path) {
    const std::string text(util::trim_white_space(key_path));
    if (text.starts_with("~/") || text.starts_with("~\\")) {
        const char* home = std::getenv("HOME");
        // Dropping both characters leaves a relative rest; with its slash kept, joining would
        // discard the home folder.
        if (home && *home) return std::filesystem::path(home) / text.substr(2);
    }
    const std::filesystem::path path(text);
    if (path.is_absolute()) return path;
    if (file_exists(path)) return path;
    if (auto dir = program_dir(); !dir.empty() && file_exists(dir / path)) return dir / path;
    if (auto in_data = config::data_dir() / path; file_exists(in_data)) return in_data;
    return path;
}

}  // namespace quorvane::keys
