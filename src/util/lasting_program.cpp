#include "util/lasting_program.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quorvane::util {
namespace fs = std::filesystem;
namespace {

bool is_program(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

bool in_build_folder(const fs::path& exe) {
    std::error_code ec;
    return fs::equivalent(exe.parent_path(), QUORVANE_BUILD_DIR, ec);
}

// The first copy on PATH outside the build folder; relative entries are skipped, since they name a
// different program from every folder the entry may be started in.
std::optional<fs::path> installed_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const fs::path folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.is_absolute() && is_program(folder / name) && !in_build_folder(folder / name)) return folder / name;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> lasting_program(std::string_view name, const fs::path& running_exe) {
    const fs::path beside = running_exe.parent_path() / name;
    const fs::path installed = fs::path(QUORVANE_INSTALL_BINDIR) / name;
    std::error_code ec;
    if (in_build_folder(running_exe)) {
        if (auto found = installed_on_path(name)) return found;
        for (const auto& candidate : {installed, beside}) {
            if (fs::exists(candidate, ec)) return candidate;
        }
        return std::nullopt;
    }
    for (const auto& candidate : {beside, installed}) {
        if (fs::exists(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

}  // namespace quorvane::util
