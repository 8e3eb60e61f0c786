#pragma once
// How a public key joins a remote authorized_keys file: the decisions only, no I/O, so the cases
// of a remote file's ending are tested without a server.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::keys {

// The public half beside `private_or_public` (already resolved): the path itself when it ends in
// ".pub" (case-sensitive), else the path with ".pub" added.
std::filesystem::path public_key_path(const std::filesystem::path& private_or_public);

// The key to deploy from the public key file's text: trimmed of white space. Refused: nothing but
// white space ("public key file is empty"); more than one line, which no remote line could ever
// match, so it would be appended again on every call; and anything holding "PRIVATE KEY", so a
// private key is never copied to a server.
std::expected<std::string, std::string> key_from_public_file(std::string_view text);

// The remote key folder from the server's answer for the home folder ("" or none when it gave
// none): under that home, else ".ssh" relative, which the server takes from the login folder, so
// an unresolved home never puts the key under "/".
std::string remote_key_folder(const std::optional<std::string>& home);

// What was read of the remote authorized_keys before appending.
struct RemoteKeys {
    bool opened = false;              // false: it could not be opened for reading (usually missing)
    std::string content;              // the bytes read
    std::uint64_t reported_size = 0;  // the size the server gave, 0 when it gave none
};

// True when a line of `content`, trimmed of white space, is exactly `key`.
bool holds_key(std::string_view content, std::string_view key);

// The text to append: a line feed first unless the file was missing or was read whole and ends in
// one, then the key and a line feed.
std::string text_to_append(const RemoteKeys& remote, std::string_view key);

}  // namespace quorvane::keys
