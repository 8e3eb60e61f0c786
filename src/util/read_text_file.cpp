#include "util/read_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/os_error.h"
#include "util/utf8.h"

namespace quorvane::util {

std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path,
                                                        std::optional<std::size_t> max_bytes,
                                                        const std::string& too_large) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_os_error_text());
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            auto error = last_os_error_text();
            ::close(fd);
            return std::unexpected(error);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (max_bytes && text.size() > *max_bytes) {
            ::close(fd);
            return std::unexpected(too_large);
        }
    }
    ::close(fd);
    return text;
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path,
                                                       std::optional<std::size_t> max_bytes,
                                                       const std::string& too_large) {
    auto text = read_file_bytes(path, max_bytes, too_large);
    if (text && !is_valid_utf8(*text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

}  // namespace quorvane::util
