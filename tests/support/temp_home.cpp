/*
 * Creates uniquely named temporary folders and, for TempHome, points the process's environment at
 * one of them. The constructor saves each variable before replacing it, and the destructor puts
 * the values back before deleting the folder. The environment belongs to the whole process, so
 * nested instances must end in reverse order.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <stdexcept>

namespace quorvane::test {
namespace {

std::filesystem::path make_temp_dir() {
    // mkdtemp replaces the six X's in place, so it needs a writable string, which then holds the
    // real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

}  // namespace

TempDir::TempDir() : path_(make_temp_dir()) {}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TempHome::TempHome() : root_(make_temp_dir()) {
    const std::pair<const char*, std::filesystem::path> vars[] = {
        {"HOME", home()},
        {"XDG_CONFIG_HOME", config_home()},
        {"XDG_DATA_HOME", data_home()},
        {"XDG_CACHE_HOME", root_ / "cache"},
        {"XDG_STATE_HOME", root_ / "state"},
        {"XDG_RUNTIME_DIR", runtime_dir()},
        {"QUORVANE_RUNTIME_DIR", runtime_dir() / "quorvane"},
    };
    for (const auto& [name, path] : vars) {
        const char* old = std::getenv(name);
        // Copied before setenv changes the variable; nullopt marks one that was unset, as opposed
        // to set but empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        ::setenv(name, path.c_str(), 1);
    }
}

TempHome::~TempHome() {
    for (const auto& [name, old] : saved_) {
        if (old) ::setenv(name.c_str(), old->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

}  // namespace quorvane::test
