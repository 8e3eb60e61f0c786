#include "sftp/local_walk.h"

#include <system_error>

#include "util/os_error.h"
#include "util/utf8.h"

namespace quorvane::sftp {

namespace fs = std::filesystem;

std::expected<std::vector<LocalWalkEntry>, std::string> walk_local_tree(const fs::path& root) {
    struct Pending {
        fs::path path;
        std::string relative;  // "" for the root, else ending in "/"
    };
    std::vector<LocalWalkEntry> files;
    std::vector<Pending> stack{{root, ""}};
    while (!stack.empty()) {
        const auto folder = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder.path, ec);
        if (ec) return std::unexpected("read_dir " + util::utf8_lossy(folder.path.native()) + ": " + util::os_error_text(ec.value()));
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const auto& entry = *it;
            std::error_code entry_ec;
            const auto status = entry.symlink_status(entry_ec);
            if (entry_ec) continue;
            const auto name = entry.path().filename().native();
            if (fs::is_directory(status)) {
                stack.push_back({entry.path(), folder.relative + name + "/"});
                continue;
            }
            if (!fs::is_regular_file(status)) continue;
            const auto size = entry.file_size(entry_ec);
            if (entry_ec) continue;
            files.push_back({entry.path(), folder.relative + name, size});
        }
    }
    return files;
}

}  // namespace quorvane::sftp
