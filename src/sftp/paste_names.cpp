#include <time.h>

#include <chrono>
#include <cstdio>

#include "sftp/paste_images.h"
#include "util/clock.h"
#include "util/home_folder.h"

namespace quorvane::sftp {

std::expected<std::filesystem::path, std::string> paste_dir() {
    auto home = util::home_folder();
    if (!home || home->empty()) return std::unexpected(std::string("no home dir"));
    return std::filesystem::path(*home) / ".quorvane" / "pastes";
}

std::string paste_timestamp() {
    const auto now = util::clock().now();
    const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(since_epoch / 1000);
    const int millis = int(since_epoch % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const auto length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03d", millis);
    return text;
}

std::string paste_extension(std::string_view ext) {
    const auto plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (ext.empty() || ext.size() > 5) return "png";
    for (char c : ext) {
        if (!plain(c)) return "png";
    }
    return std::string(ext);
}

std::string local_file_own_name(std::string_view path) {
    std::string_view last;
    std::size_t at = 0;
    while (at < path.size()) {
        auto end = path.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = path.size();
        const auto part = path.substr(at, end - at);
        if (!part.empty() && part != ".") last = part;
        at = end + 1;
    }
    const bool drive = last.size() == 2 && last[1] == ':' && last.data() == path.data();
    if (last.empty() || last == ".." || drive) return "image.png";
    return std::string(last);
}

std::expected<void, std::string> check_drop_upload_size(std::uint64_t bytes, std::uint32_t limit_mb) {
    constexpr std::uint64_t mib = 1'048'576;
    const std::uint64_t limit = std::uint64_t(limit_mb == 0 ? 1 : limit_mb);
    if (bytes <= limit * mib) return {};
    return std::unexpected("file too large (" + std::to_string(bytes / mib) + " MB > " + std::to_string(limit) +
                           " MB) — use the SFTP window for big transfers");
}

}  // namespace quorvane::sftp
