#pragma once
// The bytes of an export bundle file: "QVEX1", a 16-byte salt, a 12-byte nonce, the document
// encrypted with ChaCha20-Poly1305 (RFC 8439) under an Argon2id key of the password, and the tag.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvane::keys {

inline constexpr std::string_view bundle_magic = "QVEX1";
inline constexpr std::size_t bundle_overhead_bytes = 49;  // magic, salt, nonce and tag
// The cipher's limit: 64 bytes short of 2^32 blocks of 64 bytes.
inline constexpr std::size_t max_bundle_document_bytes = (std::size_t{1} << 38) - 64;

// The file for `document` under a fresh salt and nonce. Errors: "key derivation failed: <text>",
// "encryption failed", or "random source failed: <os error>".
std::expected<std::string, std::string> seal_bundle(std::string_view document, std::string_view password);

// The document of a bundle file. Errors: "not a Quorvane export file", "key derivation failed:
// <text>", "wrong master password (or corrupted file)".
std::expected<std::string, std::string> open_bundle(std::string_view file, std::string_view password);

}  // namespace quorvane::keys
