/*
 * Keeps trusted host keys as text lines, each a key, a blank and a fingerprint. Current entries
 * name host, port and algorithm, while old-format lines name only host and port. A lookup prefers
 * the current entry, and a match on an old line is rewritten through known_hosts_append. Append
 * and forget read all lines, filter them and replace the whole file under the store lock.
 */
#include "keys/known_hosts.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "config/store.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace quorvane::keys {
namespace {

struct Keys {
    std::string entry;   // host:port:algorithm
    std::string legacy;  // host:port
};

// For host "box", port 22 and algorithm "ssh-ed25519" this gives "box:22:ssh-ed25519" and
// "box:22".
Keys keys_of(std::string_view host, std::uint16_t port, std::string_view algorithm) {
    std::string legacy = std::string(host) + ":" + std::to_string(port);
    return {legacy + ":" + std::string(algorithm), legacy};
}

// The file's lines, without "\n" and a "\r" before it; none for a missing file.
std::expected<std::vector<std::string>, std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int err = errno;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec) && !ec) return std::vector<std::string>{};
        return std::unexpected("read " + path.string() + ": " + util::os_error_text(err));
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::unexpected("read " + path.string() + ": " + util::os_error_text(EIO));
    std::string text = std::move(buffer).str();
    if (!util::is_valid_utf8(text)) return std::unexpected("read " + path.string() + ": stream did not contain valid UTF-8");

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        // A "\r" is dropped only before a "\n"; on a last line without a line end it stays part of
        // the text.
        if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::expected<void, std::string> write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    // An empty list is written as a single line break, which reads back as one blank line and
    // matches no key.
    if (lines.empty()) text = "\n";
    // The first trust may come before anything else has made the data folder.
    std::error_code ec;
    // The result is ignored because a folder that is still missing makes the write below fail with
    // its own error.
    std::filesystem::create_directories(path.parent_path(), ec);
    return config::atomic_write(path, text);
}

// Checking the character after the prefix keeps "box:22" from matching "box:2200:ssh-rsa", where a
// "0" follows instead of ":" or a blank.
bool starts_with_then(std::string_view line, std::string_view prefix, char next) {
    return line.size() > prefix.size() && line.starts_with(prefix) && line[prefix.size()] == next;
}

}  // namespace

std::filesystem::path known_hosts_path() { return config::data_dir() / "known_hosts"; }

HostKeyStatus known_hosts_lookup(std::string_view host, std::uint16_t port, std::string_view algorithm,
                                 std::string_view fingerprint) {
    const auto keys = keys_of(host, port, algorithm);
    // Read without the store lock: writers replace the file whole, so this sees old or new.
    auto lines = read_lines(known_hosts_path());
    // An unreadable file gives Unknown and not Changed, since nothing shows that the key differs.
    if (!lines) return HostKeyStatus::Unknown;

    std::optional<std::string> legacy_value;
    for (const auto& line : *lines) {
        auto space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string_view key(line.data(), space);
        std::string_view value = util::trim_white_space(std::string_view(line).substr(space + 1));
        // The first current entry decides at once, even if an old-format line came earlier.
        if (key == keys.entry) return value == fingerprint ? HostKeyStatus::Trusted : HostKeyStatus::Changed;
        // Only remembered, because a current entry may still follow; of several old lines the last
        // one counts.
        if (key == keys.legacy) legacy_value = std::string(value);
    }
    if (!legacy_value) return HostKeyStatus::Unknown;
    // An old line names no algorithm, so its fingerprint is compared whatever algorithm was asked
    // for. A mismatch leaves the file untouched.
    if (*legacy_value != fingerprint) return HostKeyStatus::Changed;
    // A failed migration keeps the old line, which still matches next time.
    (void)known_hosts_append(host, port, algorithm, fingerprint);
    return HostKeyStatus::Trusted;
}

std::expected<void, std::string> known_hosts_append(std::string_view host, std::uint16_t port,
                                                    std::string_view algorithm, std::string_view fingerprint) {
    const auto keys = keys_of(host, port, algorithm);
    const auto path = known_hosts_path();
    // Held from the read to the write, so that two writers can't both start from the same lines
    // and lose one another's change.
    config::StoreLock lock;
    auto lines = read_lines(path);
    // Going on with no lines here would write a file holding only the new entry.
    if (!lines) return std::unexpected(lines.error());
    std::vector<std::string> kept;
    for (auto& line : *lines) {
        // Entries of the host's other algorithms stay: trusting "box:22:ssh-ed25519" drops its old
        // entry and "box:22" lines but keeps "box:22:ssh-rsa".
        if (starts_with_then(line, keys.entry, ' ') || starts_with_then(line, keys.legacy, ' ')) continue;
        kept.push_back(std::move(line));
    }
    kept.push_back(keys.entry + " " + std::string(fingerprint));
    return write_lines(path, kept);
}

std::expected<void, std::string> known_hosts_forget(std::string_view host, std::uint16_t port) {
    const auto legacy = keys_of(host, port, "").legacy;
    const auto path = known_hosts_path();
    config::StoreLock lock;
    auto lines = read_lines(path);
    if (!lines) return std::unexpected(lines.error());
    std::vector<std::string> kept;
    for (auto& line : *lines) {
        // A ":" after host and port marks a current entry of whatever algorithm, a blank marks an
        // old-format line; port 2200 stays when port 22 is forgotten.
        if (starts_with_then(line, legacy, ':') || starts_with_then(line, legacy, ' ')) continue;
        kept.push_back(std::move(line));
    }
    return write_lines(path, kept);
}

}  // namespace quorvane::keys
