#pragma once
// New Ed25519 key pairs in the user's ~/.ssh, made by the system's ssh-keygen.
#include <expected>
#include <string>
#include <string_view>

namespace quorvane::keys {

struct GeneratedKey {
    std::string private_path;
    std::string public_key;  // the .pub file's text, trimmed
};

// Every character that is neither alphanumeric (Unicode Alphabetic, or a number of category Nd,
// Nl or No) nor "-" becomes "_"; an empty name is "quorvane_ed25519".
std::string sanitize_key_name(std::string_view name);

// Makes ~/.ssh/<name> (the sanitised name, else name_2, name_3, … where either file of the pair
// exists) and its .pub. ssh-keygen is given the passphrase on its standard input, never on its
// command line, where every local user could read it; a passphrase it would cut short there (a
// line break, a NUL, more than 1023 bytes) is refused first.
std::expected<GeneratedKey, std::string> ssh_keygen_run(std::string name, std::string comment, std::string passphrase);

}  // namespace quorvane::keys
