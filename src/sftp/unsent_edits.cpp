#include "sftp/detail/unsent_edits.h"

#include <sys/stat.h>

#include <cerrno>

#include "sftp/detail/data_folder.h"
#include "util/atomic_file.h"
#include "util/os_error.h"
#include "util/read_text_file.h"

namespace quorvane::sftp::detail {
namespace {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> unsent_root() {
    auto data = data_folder();
    if (!data) return std::unexpected(data.error());
    return *data / "unsent-edits";
}

// Each missing folder from the data home down, and the two of our own even when they exist:
// only the user may look at unsent work.
std::expected<void, std::string> make_private(const fs::path& root, const fs::path& folder) {
    std::error_code error;
    fs::create_directories(root.parent_path(), error);
    if (error) return std::unexpected(util::os_error_text(error.value()));
    for (const auto& own : {root, folder}) {
        if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(util::last_os_error_text());
        if (::chmod(own.c_str(), 0700) != 0) return std::unexpected(util::last_os_error_text());
    }
    return {};
}

}  // namespace

std::expected<fs::path, std::string> keep_unsent_edit(const fs::path& copy, const std::string& edit_id) {
    auto root = unsent_root();
    if (!root) return std::unexpected(root.error());
    const auto folder = *root / edit_id;
    if (auto made = make_private(*root, folder); !made) return std::unexpected(made.error());
    auto bytes = util::read_file_bytes(copy);
    if (!bytes) return std::unexpected(bytes.error());
    const auto kept = folder / copy.filename();
    if (auto written = util::write_file_atomically(kept, *bytes, 0600); !written) return std::unexpected(written.error().text);
    return kept;
}

void drop_unsent_edit(const std::string& edit_id) {
    auto root = unsent_root();
    if (!root) return;
    std::error_code ignored;
    fs::remove_all(*root / edit_id, ignored);
}

}  // namespace quorvane::sftp::detail
