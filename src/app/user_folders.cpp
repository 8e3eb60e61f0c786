/*
 * Works out folder locations on a Linux desktop: the user's configured desktop or download folder,
 * and the mount points to list as drives. The folder lookup prefers the user-dirs.dirs entry and
 * checks for existence only on its fallback. The drive lookup touches neither disk nor
 * environment: it filters the mounts text it is handed, decoding each path before comparing
 * prefixes. Nothing is cached between calls.
 */
#include "app/user_folders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorvane::app {
namespace {

// /proc/self/mounts writes blanks, tabs, newlines and backslashes in paths as \ooo octal.
std::string unescape_mount_path(const std::string& field) {
    auto is_octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // All three digits must be present; a backslash without them is copied unchanged. For \040
        // the sum is 0*64 + 4*8 + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) && is_octal(field[i + 2]) && is_octal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset, so the caller's default applies.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// One line of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop".
std::optional<std::string> read_user_dirs_entry(const std::string& file, const std::string& key, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    const std::string prefix = "XDG_" + key + "_DIR=";
    while (std::getline(in, line)) {
        if (!line.starts_with(prefix)) continue;
        std::string value = line.substr(prefix.size());
        // The size check keeps a lone quote from passing as both the opening and the closing one,
        // which would make size() - 2 below wrap around.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        // 5 is the length of "$HOME": with home /home/ann, "$HOME/Desktop" becomes
        // /home/ann/Desktop. Other relative values are skipped, and a later line may still match.
        if (value.starts_with("$HOME")) value = home + value.substr(5);
        else if (!value.starts_with("/")) continue;
        // A folder set to the home folder itself means "not configured".
        if (value == home || value == home + "/") return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> xdg_user_folder(const std::string& home, const std::string& kind) {
    std::string config = env("XDG_CONFIG_HOME").value_or(home + "/.config");
    // A missing file, no usable entry and an entry naming the home folder all arrive here as
    // nullopt and lead to the usual folder.
    if (auto configured = read_user_dirs_entry(config + "/user-dirs.dirs", kind, home)) return configured;
    const std::string usual = home + (kind == "DESKTOP" ? "/Desktop" : "/Downloads");
    std::error_code ec;
    // With the error_code overload a failed check yields false instead of throwing.
    if (std::filesystem::is_directory(usual, ec)) return usual;
    return std::nullopt;
}

std::vector<std::string> drive_roots(const std::string& mounts_table, const std::string& user) {
    std::vector<std::string> prefixes = {"/mnt/"};
    // Without a user name these prefixes would read "/media//", so only /mnt/ is used.
    if (!user.empty()) {
        prefixes.push_back("/media/" + user + "/");
        prefixes.push_back("/run/media/" + user + "/");
    }
    std::vector<std::string> mounts;
    std::istringstream lines(mounts_table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, target;
        if (!(fields >> device >> target)) continue;
        target = unescape_mount_path(target);
        for (const auto& p : prefixes) {
            // The path must go beyond the prefix, so a mount needs a name of its own below it.
            if (target.starts_with(p) && target.size() > p.size()) {
                mounts.push_back(target);
                break;
            }
        }
    }
    // unique drops only neighbouring duplicates, hence the sort first. "/" matches no prefix, so
    // adding it afterwards puts it first without repeating it.
    std::sort(mounts.begin(), mounts.end());
    mounts.erase(std::unique(mounts.begin(), mounts.end()), mounts.end());
    mounts.insert(mounts.begin(), "/");
    return mounts;
}

}  // namespace quorvane::app
