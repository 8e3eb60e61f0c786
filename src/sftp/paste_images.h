#pragma once
// Pasted and dropped images as files an agent in a pane can open: written into "~/.quorvane/pastes"
// on the pane's server, or locally for a local pane, and emptied again.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "command/call.h"
#include "sftp/local_desktop.h"

namespace quorvane::sftp {

// A PNG file of `width` × `height` 8-bit RGBA pixels, rows from the top, taken from the start of
// `rgba` (extra bytes are ignored). "invalid clipboard image data" when `rgba` is too short or
// the size overflows; "png encode: <reason>" when the encoder refuses, as for a zero width.
std::expected<std::string, std::string> clipboard_image_png(std::string_view rgba, std::uint32_t width, std::uint32_t height);

// ~/.quorvane/pastes; "no home dir" without a home folder. Looks at nothing on disk.
std::expected<std::filesystem::path, std::string> paste_dir();

// The local time as "YYYYmmdd-HHMMSS.mmm", the milliseconds cut off.
std::string paste_timestamp();

// `ext` when it is 1 to 5 ASCII letters or digits, else "png".
std::string paste_extension(std::string_view ext);

// The last name of a local path, either slash separating; "image.png" when it ends without one
// (in "..", a root, a drive).
std::string local_file_own_name(std::string_view path);

// "file too large (<n> MB > <limit> MB) — use the SFTP window for big transfers" when `bytes` is
// over `limit_mb` MiB (0 counting as 1); sizes in MB are rounded down.
std::expected<void, std::string> check_drop_upload_size(std::uint64_t bytes, std::uint32_t limit_mb);

struct PasteServerArgs {
    std::optional<std::string> server_id;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &PasteServerArgs::server_id)};
    }
};

struct UploadImageBytesArgs {
    std::optional<std::string> server_id;
    std::string b64;
    std::string ext;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &UploadImageBytesArgs::server_id),
                          command::arg("b64", &UploadImageBytesArgs::b64),
                          command::arg("ext", &UploadImageBytesArgs::ext)};
    }
};

struct UploadLocalImageArgs {
    std::optional<std::string> server_id;
    std::string path;
    static constexpr auto fields() {
        return std::tuple{command::arg("serverId", &UploadLocalImageArgs::server_id),
                          command::path_arg("path", &UploadLocalImageArgs::path)};
    }
};

// Tasks. serverId (text, null or absent) picks the server; the answer is the written file's path.
// upload_clipboard_image answers null when the clipboard holds no image.
boost::asio::awaitable<command::Result> upload_clipboard_image(LocalDesktop& desktop, const command::CallWith<PasteServerArgs>& call);
// b64, ext.
boost::asio::awaitable<command::Result> upload_image_bytes(const command::CallWith<UploadImageBytesArgs>& call);
// path: without a server the path itself, unread.
boost::asio::awaitable<command::Result> upload_local_image(const command::CallWith<UploadLocalImageArgs>& call);
// → the number of files deleted directly inside the paste folder.
boost::asio::awaitable<command::Result> clear_paste_images(const command::CallWith<PasteServerArgs>& call);

}  // namespace quorvane::sftp
