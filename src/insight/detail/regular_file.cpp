/*
 * Opens regular files and reads them by explicit offset with `pread`, so no read depends on or
 * moves a shared file position. `read_from` loops over `read_chunk` until a short chunk marks the
 * end.
 */
#include "insight/detail/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/os_error.h"

namespace quorvane::insight::detail {

std::optional<OpenFile> open_regular_file(const std::filesystem::path& path) {
    util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    // The check asks the open descriptor, not the path, so it holds for the very file that will be
    // read even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return OpenFile{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

std::expected<std::string, std::string> read_from(const OpenFile& file, std::uint64_t offset) {
    constexpr std::size_t chunk_bytes = 1 << 20;
    std::string bytes;
    // The extra chunk leaves room for the last, short read: 2 MiB remaining takes two full chunks
    // and an empty third without growing the string. An offset past the size counts as 0 instead
    // of wrapping.
    bytes.reserve((file.size > offset ? static_cast<std::size_t>(file.size - offset) : 0) + chunk_bytes);
    // Read past the size seen at open: the agent may have appended since.
    for (;;) {
        auto got = read_chunk(file, offset + bytes.size(), chunk_bytes, bytes);
        if (!got) return std::unexpected(got.error());
        if (*got < chunk_bytes) return bytes;
    }
}

std::expected<std::size_t, std::string> read_chunk(const OpenFile& file, std::uint64_t offset, std::size_t max_bytes,
                                                   std::string& bytes) {
    const std::size_t start = bytes.size();
    int failed = 0;
    // The room is not zero-filled first; only the bytes read are kept.
    bytes.resize_and_overwrite(start + max_bytes, [&](char* data, std::size_t room) -> std::size_t {
        // The buffer begins with the old bytes, so `got` counts them too: with `start` 100 and
        // `offset` 4096, 50 bytes read make `got` 150 and the next read starts at 4146.
        std::size_t got = start;
        while (got < room) {
            ssize_t n = ::pread(file.fd.get(), data + got, room - got, static_cast<off_t>(offset + (got - start)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = errno;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    });
    if (failed) return std::unexpected(util::os_error_text(failed));
    return bytes.size() - start;
}

std::string read_head(const OpenFile& file, std::size_t max_bytes) {
    std::string bytes(max_bytes, '\0');
    std::size_t got = 0;
    while (got < max_bytes) {
        ssize_t n = ::pread(file.fd.get(), bytes.data() + got, max_bytes - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        // The end of the file and a failure look alike to the caller: both give a shorter,
        // possibly empty, string.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace quorvane::insight::detail
