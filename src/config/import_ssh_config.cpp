/*
 * Reads the user's SSH client configuration and adds its hosts to the server store. A line-by-line
 * parser collects Host blocks into entries, and the import turns each entry with a new alias into
 * a server record with a fresh id. The configuration text is read before the store lock is taken;
 * the store is then read, extended and written back under that lock. The result is the number of
 * servers added.
 */
#include "config/import_ssh_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <unordered_set>

#include "config/store.h"
#include "config/store_commands.h"
#include "util/home_folder.h"
#include "util/os_error.h"
#include "util/read_text_file.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace quorvane::config {
namespace {

// Judges the length by the lead byte alone: 0xE3 gives 3. ASCII and stray continuation bytes below
// 0xC0 give 1, so a scan moves on even over malformed text.
std::size_t code_point_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// One code point is white space exactly when trimming white space leaves nothing of it.
bool is_white_space_at(std::string_view text, std::size_t pos, std::size_t& length) {
    // A sequence cut off by the end of the text is clamped to the bytes left. The length is at
    // least 1 as long as pos lies inside the text, which the scanning loops rely on to finish.
    length = std::min(code_point_length(static_cast<unsigned char>(text[pos])), text.size() - pos);
    return util::trim_white_space(text.substr(pos, length)).empty();
}

// Splits off the first white-space character: the keyword before it, the rest after it.
std::pair<std::string_view, std::string_view> split_keyword(std::string_view line) {
    for (std::size_t pos = 0, length = 0; pos < line.size(); pos += length) {
        if (is_white_space_at(line, pos, length)) return {line.substr(0, pos), line.substr(pos + length)};
    }
    // Without white space the whole line is the keyword and the value is empty.
    return {line, {}};
}

// While start is npos the scan is between words; otherwise it holds the offset where the current
// word began. The views point into the given text, which must outlive them.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = std::string_view::npos;
    for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
        if (is_white_space_at(text, pos, length)) {
            if (start != std::string_view::npos) out.push_back(text.substr(start, pos - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = pos;
        }
    }
    // A word that runs to the end of the text has no white space after it to close it.
    if (start != std::string_view::npos) out.push_back(text.substr(start));
    return out;
}

// Full Unicode lower-casing maps no other character onto the letters of the five keywords (the
// Kelvin sign's "k" is in none of them), so ASCII lower-casing decides the same matches.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Accepts decimal digits after at most one plus sign: "+2222" gives 2222, while "22a" and an empty
// value give 22. Zero is returned as it stands.
std::uint16_t read_port(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return 22;
    std::uint32_t port = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 22;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after each digit keeps the sum from overflowing: port is at most 65535 before
        // the next step, so it never exceeds 655359. For "70000" the last digit takes 7000 to
        // 70000, and the result is 22.
        if (port > 65535) return 22;
    }
    return static_cast<std::uint16_t>(port);
}

// Set and valid UTF-8 counts, even when empty.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !util::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::string default_user() {
    if (auto user = env_text("USERNAME")) return *user;
    if (auto user = env_text("USER")) return *user;
    return "root";
}

// Only a leading "~/" is replaced: with home "/home/u", "~/.ssh/id" becomes "/home/u/.ssh/id". A
// form such as "~name/key" is returned unchanged.
std::string expand_identity_file(const std::string& file, const std::string& home) {
    if (!file.starts_with("~/")) return file;
    return home + (home.ends_with('/') ? "" : "/") + file.substr(2);
}

Server server_for(const SshHostEntry& entry, const std::string& home) {
    Server server;
    // Each call makes a new id, so the alias, not the id, is what tells a later import that the
    // host is already saved.
    server.id = util::new_uuid_v4();
    server.kind = "ssh";
    server.name = entry.alias;
    server.folder = "SSH config";
    server.host = entry.host_name.empty() ? entry.alias : entry.host_name;
    server.port = entry.port;
    server.user = entry.user.empty() ? default_user() : entry.user;
    server.auth = entry.identity_file ? "key" : "agent";
    if (entry.identity_file) server.keyRef = expand_identity_file(*entry.identity_file, home);
    server.term = default_term();
    server.applyQuorPreset = true;
    return server;
}

}  // namespace

std::vector<SshHostEntry> parse_ssh_config(std::string_view text) {
    std::vector<SshHostEntry> entries;
    std::optional<SshHostEntry> open;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; emptying the text then ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        line = util::trim_white_space(line);
        if (line.empty() || line.front() == '#') continue;
        auto [keyword_text, rest] = split_keyword(line);
        std::string_view value = util::trim_white_space(rest);
        while (value.starts_with('"')) value.remove_prefix(1);
        while (value.ends_with('"')) value.remove_suffix(1);
        const std::string keyword = lower_ascii(keyword_text);

        if (keyword == "host") {
            // A Host line closes the block before it, and the final block is closed after the
            // loop.
            if (open) entries.push_back(std::move(*open));
            open = SshHostEntry{};
            for (auto word : words(value)) {
                // The first word without a wildcard becomes the alias: "Host *.lan web db" gives
                // "web". For "Host *" the alias stays empty, yet the entry is still opened, so the
                // lines below it do not change the previous host; the import later skips it.
                if (word.find_first_of("*?") == std::string_view::npos) {
                    open->alias = std::string(word);
                    break;
                }
            }
            continue;
        }
        // Lines before the first Host line belong to no entry.
        if (!open) continue;
        if (keyword == "hostname") open->host_name = std::string(value);
        else if (keyword == "user") open->user = std::string(value);
        else if (keyword == "port") open->port = read_port(value);
        else if (keyword == "identityfile") open->identity_file = std::string(value);
    }
    if (open) entries.push_back(std::move(*open));
    return entries;
}

command::Result import_ssh_config(const command::Call&) {
    auto home_folder = util::home_folder();
    if (!home_folder) return std::unexpected(std::string("no home dir"));
    // The record's text needs valid UTF-8, so it gets the lossy form; the path opened below keeps
    // the original bytes.
    const std::string home = util::utf8_lossy(*home_folder);
    const std::string path = *home_folder + (home_folder->ends_with('/') ? "" : "/") + ".ssh/config";
    struct stat st {};
    // No configuration file means nothing to import, not an error.
    if (::stat(path.c_str(), &st) != 0) return Json(0);
    auto text = util::read_text_file(path);
    if (!text) return std::unexpected("read config: " + text.error());

    // Must come before the store is read and last until it is written, or a change saved by
    // another lock holder in between would be overwritten.
    StoreLock lock;
    auto config = read_store();
    if (!config) return std::unexpected(config.error());
    std::unordered_set<std::string> saved;
    for (const auto& server : config->servers) saved.insert(server.name);
    // The saved names are taken once: two blocks of one new alias give two servers.
    std::uint32_t added = 0;
    for (const auto& entry : parse_ssh_config(*text)) {
        if (entry.alias.empty() || saved.contains(entry.alias)) continue;
        config->servers.push_back(server_for(entry, home));
        ++added;
    }
    if (added == 0) return Json(0);
    if (auto written = write_store(*config); !written) return std::unexpected(written.error());
    return Json(added);
}

}  // namespace quorvane::config
