#include "insight/detail/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvane::insight::detail {

std::optional<OpenFile> open_regular_file(const std::filesystem::path& path) {
    util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return OpenFile{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

std::optional<std::string> read_from(const OpenFile& file, std::uint64_t offset) {
    constexpr std::size_t chunk_bytes = 1 << 20;
    std::string bytes;
    if (file.size > offset) bytes.reserve(file.size - offset);
    std::size_t filled = 0;
    for (;;) {
        // Read past the size seen at open: the agent may have appended since.
        if (bytes.size() - filled < chunk_bytes / 4) bytes.resize(filled + chunk_bytes);
        ssize_t n = ::pread(file.fd.get(), bytes.data() + filled, bytes.size() - filled,
                            static_cast<off_t>(offset + filled));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace quorvane::insight::detail
