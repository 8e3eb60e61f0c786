#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace quorvane::update {

// Checks a minisign signature of `data` against `public_key`. The key is either the key line of a
// minisign public key file or the Base64 of the whole file; the signature either the text of a
// .minisig file or its Base64. Only the prehashed form (BLAKE2b-512 of the data) is accepted, and
// the trusted comment must carry a valid global signature too. Errors begin "signature: ".
std::expected<void, std::string> verify_signature(std::string_view public_key, std::string_view signature,
                                                  std::string_view data);

}  // namespace quorvane::update
