/*
 * Writes, reads and prunes the snapshot files of one folder. Paths made from an id come from
 * scrollback_path, which refuses a bad id before any file is touched, whereas the collection goes
 * by the names it finds in the folder. A .bin is replaced whole and read back only at its end; a
 * .pos is overwritten in place, and one that cannot be read or parsed counts as absent. The format
 * of the .pos line lives in pos_text and parse_pos_record, which must change together, as
 * check_pos_values runs one through the other. No state is held in memory between calls.
 */
#include "scrollback/scrollback_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <system_error>
#include <utility>

#include "util/atomic_file.h"
#include "util/os_error.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace quorvane::scrollback {
namespace {

constexpr std::size_t max_id_bytes = 64;
// Snapshots hold terminal output, which can hold secrets: only the user may read them.
constexpr mode_t folder_mode = 0700;
constexpr mode_t file_mode = 0600;
// A save's temporary file exists while that save writes it: the collection leaves it alone for this
// long, and only one older than that is a crashed save's leftover.
constexpr auto temporary_grace = std::chrono::minutes(1);

// Goes by the marker in the name and the last modification: a temporary written 20 seconds ago is
// young, one of 90 seconds is not. A modification time in the future gives a negative age and
// counts as young.
bool is_young_temporary(const std::filesystem::path& path, std::string_view name) {
    if (name.find(util::atomic_temporary_marker) == std::string_view::npos) return false;
    struct stat info {};
    // Most likely the file has just been renamed or removed; the caller's unlink then finds
    // nothing.
    if (::lstat(path.c_str(), &info) != 0) return false;
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return std::chrono::system_clock::now() - modified < temporary_grace;
}

// Explicit ranges keep this to ASCII whatever the locale; without "." and "/" an id can form
// neither ".." nor a subfolder.
bool is_id_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// To be called right after the failing call, before another one can replace the error.
std::string os_error() { return util::last_os_error_text(); }

std::expected<void, std::string> make_folder(const std::filesystem::path& folder) {
    // An error here is dropped because the mkdir below then fails as well and reports it.
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    // A separate mkdir gives the folder its private mode from the moment it exists. A folder that
    // is already there is accepted and keeps its mode.
    if (::mkdir(folder.c_str(), folder_mode) != 0 && errno != EEXIST) return std::unexpected(os_error());
    return {};
}

// A write may take only part of the bytes: if 4 of 10 are taken, the next round offers the other
// 6. On false, errno is still that of the failed write.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Session "s1", position 120 and owner "me" give "s1 120 me"; without an owner the line ends after
// the number.
std::string pos_text(std::string_view session, std::uint64_t position, const std::optional<std::string>& owner) {
    std::string text(session);
    text += ' ';
    text += std::to_string(position);
    if (owner && !owner->empty()) {
        text += ' ';
        text += *owner;
    }
    return text;
}

// Takes "+7" as 7 but refuses "+", "-7" and "7x". A value above the 64-bit range, such as
// 18446744073709551616, passes the digit check and is refused by from_chars.
std::optional<std::uint64_t> parse_position(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<PosRecord> read_pos_record(const std::filesystem::path& folder, std::string_view id) {
    auto text = read_pos_file(folder, id);
    if (!text) return std::nullopt;
    return parse_pos_record(*text);
}

}  // namespace

std::expected<std::filesystem::path, std::string> scrollback_path(const std::filesystem::path& folder,
                                                                  std::string_view id, std::string_view extension) {
    // Only the id is checked; the extension goes into the name as given.
    if (id.empty() || id.size() > max_id_bytes || !std::all_of(id.begin(), id.end(), is_id_byte)) {
        return std::unexpected(std::string("bad scrollback id"));
    }
    std::string name(id);
    name += '.';
    name += extension;
    return folder / name;
}

std::expected<void, std::string> check_pos_values(std::string_view session, const std::optional<std::string>& owner) {
    // The position 0 is a placeholder, since any number reads back. Session "a 5" makes the line
    // "a 5 0", which reads back as session "a" with owner "0", so the comparison refuses it.
    auto read_back = parse_pos_record(pos_text(session, 0, owner));
    if (!read_back || read_back->session != session) return std::unexpected(std::string("bad scrollback session"));
    bool has_owner = owner && !owner->empty();
    // Both ways of losing an owner are caught: "x y" reads back as "x", and a single blank is
    // trimmed away and reads back as none.
    if (has_owner != read_back->owner.has_value() || (has_owner && *read_back->owner != *owner)) {
        return std::unexpected(std::string("bad scrollback owner"));
    }
    return {};
}

std::expected<void, std::string> write_scrollback_bin(const std::filesystem::path& folder, std::string_view id,
                                                      std::string_view bytes) {
    auto target = scrollback_path(folder, id, "bin");
    if (!target) return std::unexpected(target.error());
    // The id and the size are checked before the folder is made, so a refused save creates
    // nothing. Exactly the maximum size is still accepted.
    if (bytes.size() > SCROLLBACK_MAX_BYTES) return std::unexpected(std::string("scrollback too large"));
    if (auto made = make_folder(folder); !made) return made;

    if (auto written = util::write_file_atomically(*target, bytes, file_mode); !written) {
        return std::unexpected(written.error().text);
    }
    return {};
}

std::expected<void, std::string> write_scrollback_pos(const std::filesystem::path& folder, std::string_view id,
                                                      std::string_view session, std::uint64_t position,
                                                      const std::optional<std::string>& owner) {
    auto target = scrollback_path(folder, id, "pos");
    if (!target) return std::unexpected(target.error());
    // Must come before the open, which empties the old record at once.
    if (auto checked = check_pos_values(session, owner); !checked) return checked;
    if (auto made = make_folder(folder); !made) return made;
    // The mode applies only when this call creates the file; an existing one keeps its own.
    util::UniqueFd fd(::open(target->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, file_mode));
    if (!fd) return std::unexpected(os_error());
    // Closed here, so that a failing close is seen.
    if (!write_all(fd.get(), pos_text(session, position, owner)) || ::close(fd.release()) != 0) {
        // A failed write skips the close in the condition, so the text is that of whichever call
        // failed.
        return std::unexpected(os_error());
    }
    return {};
}

std::optional<std::string> read_pos_file(const std::filesystem::path& folder, std::string_view id) {
    auto path = scrollback_path(folder, id, "pos");
    if (!path) return std::nullopt;
    util::UniqueFd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A partly read line is dropped, as a cut number could still parse as a smaller one.
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // The session in this text can end up in a JSON answer, which has to be valid Unicode.
    if (!util::is_valid_utf8(text)) return std::nullopt;
    return text;
}

// Splits at each single blank, so two in a row make an empty piece: "s1  120" has an empty second
// piece and gives no record. Pieces after the third are ignored.
std::optional<PosRecord> parse_pos_record(std::string_view text) {
    text = util::trim_white_space(text);
    std::vector<std::string_view> pieces;
    for (;;) {
        auto blank = text.find(' ');
        pieces.push_back(text.substr(0, blank));
        if (blank == std::string_view::npos) break;
        text.remove_prefix(blank + 1);
    }
    if (pieces.size() < 2) return std::nullopt;
    auto position = parse_position(pieces[1]);
    if (!position) return std::nullopt;
    PosRecord record{std::string(pieces[0]), *position, std::nullopt};
    if (pieces.size() > 2) record.owner = std::string(pieces[2]);
    return record;
}

std::expected<std::optional<std::string>, std::string> load_scrollback_tail(const std::filesystem::path& folder,
                                                                            std::string_view id) {
    auto path = scrollback_path(folder, id, "bin");
    if (!path) return std::unexpected(path.error());
    util::UniqueFd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    // Any failure to open counts as "no snapshot", not as an error.
    if (!fd) return std::optional<std::string>();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error());
    auto size = static_cast<std::uint64_t>(info.st_size);
    // A file of 600,000 bytes is read from offset 75,712. The comparison keeps the unsigned
    // subtraction from wrapping for smaller files.
    auto start = size > SCROLLBACK_LOAD_BYTES ? size - SCROLLBACK_LOAD_BYTES : 0;
    if (::lseek(fd.get(), static_cast<off_t>(start), SEEK_SET) < 0) return std::unexpected(os_error());
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size - start));
    char buffer[65536];
    // Read to the end, never more than the tail's size even if the file grows meanwhile.
    while (bytes.size() < SCROLLBACK_LOAD_BYTES) {
        // The cap makes the last read stop exactly at the limit.
        ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, SCROLLBACK_LOAD_BYTES - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(os_error());
        // Also reached early if the file has shrunk since its size was taken.
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // The start may fall inside a UTF-8 character. If it cuts a three-byte one after its first
    // byte, the two bytes left have the form 10xxxxxx and are skipped. The bound of 4 limits the
    // loss when the bytes are not UTF-8 at all.
    std::size_t skip = 0;
    while (skip < 4 && skip < bytes.size() && (static_cast<unsigned char>(bytes[skip]) & 0xc0) == 0x80) ++skip;
    bytes.erase(0, skip);
    return std::optional<std::string>(std::move(bytes));
}

std::optional<std::uint64_t> pos_position_for_session(const std::filesystem::path& folder, std::string_view id,
                                                      std::string_view session) {
    auto record = read_pos_record(folder, id);
    if (!record || record->session != session) return std::nullopt;
    return record->position;
}

std::optional<std::string> pos_session_for_owner(const std::filesystem::path& folder, std::string_view id,
                                                 std::string_view owner) {
    auto record = read_pos_record(folder, id);
    // A record without an owner matches nobody, not even an empty `owner`.
    if (!record || !record->owner || *record->owner != owner) return std::nullopt;
    return record->session;
}

void gc_scrollback_files(const std::filesystem::path& folder, const std::vector<std::string>& keep) {
    std::error_code ec;
    // The error code forms do not throw: a missing folder or a failing step just ends the loop.
    for (std::filesystem::directory_iterator entries(folder, ec), end; !ec && entries != end; entries.increment(ec)) {
        const auto& entry = *entries;
        // The converted name serves for the comparisons only; the unlink uses the entry's own
        // path.
        std::string name = util::utf8_lossy(entry.path().filename().string());
        bool kept = false;
        if (name.size() > 3 && (name.ends_with(".bin") || name.ends_with(".pos"))) {
            // Both endings are 4 bytes long, so the subtraction cannot wrap; "pane-1.bin" gives
            // "pane-1".
            std::string_view id(name.data(), name.size() - 4);
            kept = std::find(keep.begin(), keep.end(), id) != keep.end();
        }
        // unlink, not remove: a folder in there is left alone.
        if (!kept && !is_young_temporary(entry.path(), name)) ::unlink(entry.path().c_str());
    }
}

void delete_scrollback_files(const std::filesystem::path& folder, std::string_view id) {
    // The two removals are independent: a missing .bin does not keep the .pos from going.
    for (auto extension : {"bin", "pos"}) {
        if (auto path = scrollback_path(folder, id, extension)) ::unlink(path->c_str());
    }
}

}  // namespace quorvane::scrollback
