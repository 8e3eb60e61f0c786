#include "util/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "util/os_error.h"

namespace quorvane::util {
namespace {

std::filesystem::path runtime_dir_path() {
    if (const char* own = std::getenv("QUORVANE_RUNTIME_DIR"); own && *own) return own;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::filesystem::path(xdg) / "quorvane";
    return "/tmp/quorvane-" + std::to_string(::getuid());
}

}  // namespace

std::expected<std::filesystem::path, std::string> private_runtime_dir() {
    std::filesystem::path dir = runtime_dir_path();
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected("mkdir " + dir.string() + ": " + util::os_error_text(errno));
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return std::unexpected("stat " + dir.string() + ": " + util::os_error_text(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return std::unexpected("runtime folder " + dir.string() + " is not a folder owned by this user");
    }
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        return std::unexpected("chmod " + dir.string() + ": " + util::os_error_text(errno));
    }
    return dir;
}

}  // namespace quorvane::util
