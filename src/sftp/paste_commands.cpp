#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "command/runtime.h"
#include "config/find_server.h"
#include "config/store.h"
#include "sftp/paste_images.h"
#include "sftp/sftp.h"
#include "ssh/server_params.h"
#include "util/base64.h"
#include "util/os_error.h"
#include "util/read_text_file.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view remote_paste_folder = ".quorvane/pastes";

// Each missing folder from the home folder down is made private: pasted screenshots are nobody
// else's to read.
std::expected<void, std::string> make_private_folders(const fs::path& folder) {
    fs::path at;
    for (const auto& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return std::unexpected("create dir: " + util::last_os_error_text());
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::unexpected("create dir: " + util::last_os_error_text());
    if (!S_ISDIR(info.st_mode)) return std::unexpected("create dir: " + util::os_error_text(ENOTDIR));
    return {};
}

std::expected<void, std::string> write_whole(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected("write: " + util::last_os_error_text());
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected("write: " + util::os_error_text(error));
        }
        bytes.remove_prefix(std::size_t(n));
    }
    if (::close(fd) != 0) return std::unexpected("write: " + util::last_os_error_text());
    return {};
}

command::Result write_local_paste(std::string_view bytes, const std::string& name) {
    auto folder = paste_dir();
    if (!folder) return std::unexpected(folder.error());
    if (auto made = make_private_folders(*folder); !made) return std::unexpected(made.error());
    const auto path = *folder / name;
    if (auto written = write_whole(path, bytes); !written) return std::unexpected(written.error());
    return Json(path.string());
}

boost::asio::awaitable<command::Result> write_remote_paste(const std::string& server_id, std::string bytes, std::string name) {
    auto login = config::find_server(server_id);
    if (!login) co_return std::unexpected(login.error());
    auto upload = upload_paste_remote(ssh::connect_params_for(std::move(*login)), std::move(bytes), std::string(remote_paste_folder),
                                      std::move(name));
    auto path = co_await std::move(upload);
    if (!path) co_return std::unexpected(path.error());
    co_return Json(*path);
}

boost::asio::awaitable<command::Result> store_paste(const std::optional<std::string>& server_id, std::string bytes, std::string name) {
    if (!server_id) co_return write_local_paste(bytes, name);
    co_return co_await write_remote_paste(*server_id, std::move(bytes), std::move(name));
}

std::uint32_t drop_upload_limit_mb() {
    auto config = config::read_store();
    return config ? config->settings.dropUploadMaxMb : 100;
}

}  // namespace

boost::asio::awaitable<command::Result> upload_clipboard_image(LocalDesktop& desktop, const command::CallWith<PasteServerArgs>& call) {
    const auto server_id = call.args.server_id;
    auto read = [&desktop] { return desktop.read_clipboard_image(); };
    auto image = co_await command::run_blocking(call.app.runtime, read);
    if (!image) co_return Json(nullptr);
    auto png = clipboard_image_png(image->rgba, image->width, image->height);
    if (!png) co_return std::unexpected(png.error());
    co_return co_await store_paste(server_id, std::move(*png), "paste-" + paste_timestamp() + ".png");
}

boost::asio::awaitable<command::Result> upload_image_bytes(const command::CallWith<UploadImageBytesArgs>& call) {
    const auto server_id = call.args.server_id;
    auto bytes = util::base64_decode(call.args.b64);
    if (!bytes) co_return std::unexpected("bad base64: " + bytes.error());
    auto name = "paste-" + paste_timestamp() + "." + paste_extension(call.args.ext);
    co_return co_await store_paste(server_id, std::move(*bytes), std::move(name));
}

boost::asio::awaitable<command::Result> upload_local_image(const command::CallWith<UploadLocalImageArgs>& call) {
    const auto server_id = call.args.server_id;
    const auto& path = call.args.path;
    if (!server_id) co_return Json(path);

    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) co_return std::unexpected("read file: " + util::last_os_error_text());
    if (auto fits = check_drop_upload_size(std::uint64_t(info.st_size), drop_upload_limit_mb()); !fits) {
        co_return std::unexpected(fits.error());
    }
    auto bytes = util::read_file_bytes(path);
    if (!bytes) co_return std::unexpected("read file: " + bytes.error());
    auto name = paste_timestamp() + "-" + local_file_own_name(path);
    co_return co_await write_remote_paste(*server_id, std::move(*bytes), std::move(name));
}

}  // namespace quorvane::sftp
