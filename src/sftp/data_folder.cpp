#include "sftp/detail/data_folder.h"

#include <cstdlib>

#include "util/home_folder.h"

namespace quorvane::sftp::detail {

std::expected<std::filesystem::path, std::string> data_folder() {
    std::filesystem::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = data;
    } else {
        auto home = util::home_folder();
        if (!home || home->empty()) return std::unexpected(std::string("no home dir"));
        base = std::filesystem::path(*home) / ".local" / "share";
    }
    return base / "Quorvane";
}

}  // namespace quorvane::sftp::detail
