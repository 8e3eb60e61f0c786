#include "insight/stores.h"

#include <sys/stat.h>

#include <string>
#include <utility>

#include "util/home_folder.h"

namespace quorvane::insight {
namespace {

namespace fs = std::filesystem;

using FolderId = std::pair<dev_t, ino_t>;

bool has_jsonl_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name == "..") return false;
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return name.compare(dot + 1, std::string::npos, "jsonl") == 0;
}

// `ancestors` holds the folders from the root down to `folder`'s parent: a folder met again on its
// own way down is a link cycle, while the same folder reached along two branches is walked twice.
void walk(const fs::path& folder, std::vector<FolderId>& ancestors, std::vector<fs::path>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        fs::path path = folder / it->path().filename();
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            FolderId id{st.st_dev, st.st_ino};
            bool cycle = false;
            for (const auto& a : ancestors) cycle = cycle || a == id;
            if (cycle) continue;
            ancestors.push_back(id);
            walk(path, ancestors, out);
            ancestors.pop_back();
            continue;
        }
        if (has_jsonl_extension(path)) out.push_back(std::move(path));
    }
}

}  // namespace

std::optional<fs::path> profile_dir() {
    auto home = util::home_folder();
    if (!home) return std::nullopt;
    return fs::path(*home);
}

fs::path claude_projects_dir(const fs::path& profile) { return profile / ".claude" / "projects"; }
fs::path claude_credentials_file(const fs::path& profile) { return profile / ".claude" / ".credentials.json"; }
fs::path codex_sessions_dir(const fs::path& profile) { return profile / ".codex" / "sessions"; }
fs::path gemini_tmp_dir(const fs::path& profile) { return profile / ".gemini" / "tmp"; }

void walk_dir_files(const fs::path& root, std::vector<fs::path>& out) {
    std::vector<FolderId> ancestors;
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0) ancestors.push_back({st.st_dev, st.st_ino});
    walk(root, ancestors, out);
}

}  // namespace quorvane::insight
