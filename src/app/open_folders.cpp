#include "app/open_folders.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "config/store.h"
#include "platform/desktop_services.h"
#include "util/utf8.h"

namespace quorvane::app {

command::Result open_config(const command::CallWith<OpenConfigArgs>& call) {
    std::filesystem::path file = config::store_file_path();
    struct stat st {};
    bool exists = ::stat(file.c_str(), &st) == 0;
    // Before the first save there is no file to open, so the folder opens instead; it is never created here.
    std::filesystem::path target = !call.args.reveal && exists ? file : file.parent_path();
    if (target.empty()) target = file;
    auto opened = platform::open_path_with_default(util::utf8_lossy(target.string()));
    if (!opened) return std::unexpected(opened.error());
    return Json(nullptr);
}

command::Result open_logs_dir(const command::Call&) {
    std::filesystem::path folder = config::data_dir() / "logs";
    std::error_code ignored;
    // A failure shows up when the folder is opened.
    std::filesystem::create_directories(folder, ignored);
    auto opened = platform::open_path_with_default(util::utf8_lossy(folder.string()));
    if (!opened) return std::unexpected("open logs dir: " + opened.error());
    return Json(nullptr);
}

}  // namespace quorvane::app
