#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sftp/detail/one_off_session.h"
#include "sftp/detail/remote_path.h"
#include "sftp/paste_images.h"

namespace quorvane::sftp {
namespace {

// Whatever reads as a file once links are followed: a link to a file goes (the link only), a
// folder, a link to one and a dangling link stay.
std::uint32_t clear_local(const std::filesystem::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return 0;
    std::uint32_t deleted = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const auto path = folder / entry->d_name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++deleted;
    }
    ::closedir(listing);
    return deleted;
}

boost::asio::awaitable<command::Result> clear_remote(std::string server_id) {
    auto session = co_await detail::open_one_off_session(std::move(server_id));
    if (!session) co_return std::unexpected(session.error());
    const auto folder = session->home + "/.quorvane/pastes";
    auto entries = co_await session->sftp.read_dir(folder);
    if (!entries) co_return Json(0);
    std::uint32_t deleted = 0;
    for (const auto& entry : *entries) {
        // A name that is not one plain name could reach outside the folder.
        if (!detail::is_plain_name(entry.name) || entry.attrs.is_dir()) continue;
        if (co_await session->sftp.remove_file(folder + "/" + entry.name)) ++deleted;
    }
    co_return Json(deleted);
}

}  // namespace

boost::asio::awaitable<command::Result> clear_paste_images(const command::CallWith<PasteServerArgs>& call) {
    const auto server_id = call.args.server_id;
    if (server_id) co_return co_await clear_remote(*server_id);
    auto folder = paste_dir();
    if (!folder) co_return std::unexpected(folder.error());
    co_return Json(clear_local(*folder));
}

}  // namespace quorvane::sftp
