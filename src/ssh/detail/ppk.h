#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::ssh::detail {

// True when the text (after leading white space) is a PuTTY private-key file.
bool is_ppk(std::string_view text);

// Reads a PuTTY private-key file of format 2 or 3 (RSA, DSA, ECDSA and Ed25519 keys), checks its
// MAC and gives the same key as an unencrypted OpenSSH private-key file text.
std::expected<std::string, std::string> ppk_to_openssh(std::string_view text, const std::optional<std::string>& passphrase);

}  // namespace quorvane::ssh::detail
