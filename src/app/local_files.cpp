#include "app/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/local_listing.h"
#include "app/user_folders.h"
#include "command/runtime.h"
#include "local/shell_command.h"
#include "platform/desktop_services.h"
#include "util/home_folder.h"
#include "util/os_error.h"
#include "util/page_path.h"
#include "util/utf8.h"

namespace quorvane::app {
namespace {

const std::string no_home_dir = "no home dir";

command::Result listing_or(const std::string& folder, const std::string& lead_in) {
    auto entries = list_folder(folder);
    if (!entries) return std::unexpected(lead_in + entries.error());
    return listing_json(*entries);
}

// The item `path` names, as its canonical parent folder joined with its own name, so that a link
// in the folder part is followed but the item itself, even a link, is what goes to the trash.
std::expected<std::string, std::string> trash_item(const std::string& path) {
    std::filesystem::path item(path);
    if (item.empty()) return std::unexpected(util::os_error_text(ENOENT));
    if (item.is_relative()) {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        if (ec) return std::unexpected(util::os_error_text(ec.value()));
        item = cwd / item;
    }
    // "a/b/" names b; "." and ".." name the folders they stand for.
    while (item.has_relative_path() && !item.has_filename()) item = item.parent_path();
    if (item.filename() == "." || item.filename() == "..") {
        char* real = ::realpath(item.c_str(), nullptr);
        if (!real) return std::unexpected(util::last_os_error_text());
        item = real;
        std::free(real);
    }
    if (!item.has_relative_path()) return std::unexpected(std::string("a root folder has no parent to move it out of"));
    char* parent = ::realpath(item.parent_path().c_str(), nullptr);
    if (!parent) return std::unexpected(util::last_os_error_text());
    std::filesystem::path resolved = std::filesystem::path(parent) / item.filename();
    std::free(parent);
    return resolved.string();
}

std::string current_user_name() {
    if (const char* user = std::getenv("USER"); user && *user) return user;
    return {};
}

}  // namespace

command::Result local_list(const command::CallWith<LocalPathArgs>& call) {
    const auto& path = call.args.path;
    return listing_or(path, "read_dir " + path + ": ");
}

command::Result list_local_dir(const command::CallWith<LocalPathArgs>& call) {
    std::string folder = call.args.path;
    if (util::trim_white_space(folder).empty()) {
        auto home = util::home_folder();
        if (!home) return std::unexpected(no_home_dir);
        folder = *home;
    }
    return listing_or(folder, "read " + folder + ": ");
}

command::Result local_home(const command::Call&) {
    auto home = util::home_folder();
    if (!home) return std::unexpected(no_home_dir);
    return Json(util::utf8_lossy(*home));
}

command::Result local_drives(const command::Call&) {
    std::ifstream in("/proc/self/mounts");
    std::stringstream table;
    table << in.rdbuf();
    Json out = Json::array();
    for (auto& root : drive_roots(table.str(), current_user_name())) out.push_back(util::utf8_lossy(root));
    return out;
}

command::Result local_special_dirs(const command::Call&) {
    auto home = util::home_folder();
    if (!home) return std::unexpected(no_home_dir);
    // Paths the window lists again: their own bytes.
    auto text_or_null = [](const std::optional<std::string>& p) { return p ? Json(util::page_path_text(*p)) : Json(nullptr); };
    Json out;
    out["home"] = util::page_path_text(*home);
    out["desktop"] = text_or_null(xdg_user_folder(*home, "DESKTOP"));
    out["downloads"] = text_or_null(xdg_user_folder(*home, "DOWNLOAD"));
    // The page titles a new local tab with the name of the shell that it will run.
    out["shell"] = util::utf8_lossy(local::default_shell_name());
    return out;
}

command::Result local_mkdir(const command::CallWith<LocalPathArgs>& call) {
    const auto& path = call.args.path;
    if (::mkdir(path.c_str(), 0777) != 0) return std::unexpected("mkdir " + path + ": " + util::last_os_error_text());
    return Json(nullptr);
}

command::Result local_rename(const command::CallWith<LocalRenameArgs>& call) {
    const auto& from = call.args.from;
    const auto& to = call.args.to;
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected("rename " + from + ": " + util::last_os_error_text());
    return Json(nullptr);
}

command::Result local_reveal(const command::CallWith<LocalPathArgs>& call) {
    auto shown = platform::show_in_file_manager(call.args.path);
    if (!shown) return std::unexpected("file manager: " + shown.error());
    return Json(nullptr);
}

boost::asio::awaitable<command::Result> local_trash(const command::CallWith<LocalPathArgs>& call) {
    std::string path = call.args.path;
    auto job = [path]() -> command::Result {
        auto item = trash_item(path);
        if (item) {
            if (auto moved = platform::move_to_trash(*item); !moved) item = std::unexpected(moved.error());
        }
        if (!item) return std::unexpected("trash " + path + ": " + item.error());
        return Json(nullptr);
    };
    co_return co_await command::run_blocking(call.app.runtime, job);
}

command::Result save_text_file(const command::CallWith<SaveTextFileArgs>& call) {
    const auto& path = call.args.path;
    const auto& contents = call.args.contents;
    auto fail = [&](int err) { return std::unexpected("write " + path + ": " + util::os_error_text(err)); };
    // Runs on the thread that delivered the request: the open of a FIFO would wait there for a
    // reader, and a device or a FIFO is no text file to save.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return fail(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int err = errno;
        ::close(fd);
        return fail(err);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected("write " + path + ": not a regular file");
    }
    std::size_t written = 0;
    while (written < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail(err);
        }
        written += static_cast<std::size_t>(n);
    }
    // A failed close can be the only report of a failed write on some file systems.
    if (::close(fd) != 0) return fail(errno);
    return Json(nullptr);
}

}  // namespace quorvane::app
