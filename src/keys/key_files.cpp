/*
 * Stores private keys without overwriting a different key, and limits files to the current user.
 * store_key_file tries one name after another through place_key, which either creates the file or
 * compares the one already there. Checks and mode changes go through an open descriptor, so they
 * concern the same file even if the path is replaced meanwhile. store_key_file joins the name to
 * the folder as given, so a name from outside has to pass is_safe_key_file_name first.
 */
#include "keys/key_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/os_error.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace quorvane::keys {
namespace {
namespace fs = std::filesystem;

std::string text_of(const fs::path& p) { return util::utf8_lossy(p.native()); }

// O_NONBLOCK keeps a FIFO planted under a key's name from stalling the open.
util::UniqueFd open_no_follow(const fs::path& path) {
    return util::UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

// A folder needs the execute bit to be entered, hence 0700 for it and 0600 for anything else.
std::expected<void, std::string> restrict_open(int fd, const fs::path& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || ::fchmod(fd, S_ISDIR(st.st_mode) ? 0700 : 0600) != 0) {
        return std::unexpected("could not restrict " + text_of(path) + ": " + util::last_os_error_text());
    }
    return {};
}

// Whether the open file is a regular file holding exactly `bytes`.
bool holds_bytes(int fd, std::string_view bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (static_cast<std::size_t>(st.st_size) != bytes.size()) return false;
    // One byte more than expected, so a file that grew after fstat is noticed: for 400 bytes the
    // buffer holds 401, and reading 401 is no match.
    std::string content(bytes.size() + 1, '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got == bytes.size() && std::string_view(content.data(), got) == bytes;
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    // A write may take only part of the bytes: if 150 of 400 go out, the next round starts at the
    // remaining 250.
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(util::last_os_error_text());
        if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd) != 0) return std::unexpected(util::last_os_error_text());
    return {};
}

enum class Placed { written,
                    reused,
                    taken };

std::expected<Placed, std::string> place_key(const fs::path& path, std::string_view bytes) {
    util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        // Only EEXIST means that the name is in use; any other failure would meet the next name
        // too, so it ends the search in store_key_file.
        if (errno != EEXIST) return std::unexpected("write key " + text_of(path) + ": " + util::last_os_error_text());
        auto existing = open_no_follow(path);
        // An entry that can't be opened, such as a symbolic link, counts as taken rather than as
        // an error, so the caller moves on to another name.
        if (!existing || !holds_bytes(existing.get(), bytes)) return Placed::taken;
        // The existing file may have been made with a wider mode, so reuse narrows it as well.
        if (auto restricted = restrict_open(existing.get(), path); !restricted) return std::unexpected(restricted.error());
        return Placed::reused;
    }
    auto fail = [&](std::string error) {
        // The error text is built before this call, so closing and unlinking can't change the
        // errno it reports.
        fd.reset();
        ::unlink(path.c_str());
        return std::unexpected(std::move(error));
    };
    // The umask may only have narrowed the mode; nobody else may ever read a private key.
    if (auto restricted = restrict_open(fd.get(), path); !restricted) return fail(restricted.error());
    if (auto written = write_all(fd.get(), bytes); !written) return fail("write key " + text_of(path) + ": " + written.error());
    // A close can report a late write error, so its result is checked; release() gives up
    // ownership first, so the descriptor isn't closed twice.
    if (::close(fd.release()) != 0) return fail("write key " + text_of(path) + ": " + util::last_os_error_text());
    return Placed::written;
}

}  // namespace

std::expected<void, std::string> restrict_key_file(const fs::path& path) {
    auto fd = open_no_follow(path);
    if (!fd) return std::unexpected("could not restrict " + text_of(path) + ": " + util::last_os_error_text());
    return restrict_open(fd.get(), path);
}

bool is_safe_key_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20, refusing
        // every non-ASCII name.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
        // U+0080 to U+009F, the second block of control characters.
        if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9f) return false;
    }
    return true;
}

std::expected<std::string, std::string> store_key_file(const fs::path& folder, std::string_view name,
                                                       std::string_view bytes) {
    std::string candidate(name);
    for (unsigned counter = 2;; ++counter) {
        auto placed = place_key(folder / candidate, bytes);
        if (!placed) return std::unexpected(placed.error());
        if (*placed != Placed::taken) return candidate;
        // The number is added to the original name, giving "id", "id.2", "id.3" and not "id.2.3".
        candidate = std::string(name) + "." + std::to_string(counter);
    }
}

}  // namespace quorvane::keys
