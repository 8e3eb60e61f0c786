#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/os_error.h"
#include "util/uuid.h"

namespace quorvane::util {

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view contents,
                                                       mode_t mode) {
    const std::filesystem::path temp = target.string() + ".tmp-" + new_uuid_v4().substr(0, 8);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(last_os_error_text());
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(os_error_text(err));
    };
    std::size_t written = 0;
    while (written < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0) return fail(errno);
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return std::unexpected(os_error_text(err));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return std::unexpected(os_error_text(err));
    }
    return {};
}

}  // namespace quorvane::util
