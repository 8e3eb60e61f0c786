/*
 * Checks that a package was signed by the holder of a minisign key. The key and the signature file
 * are decoded first, their algorithm tags and key ids are compared, and then two Ed25519
 * signatures are verified: one over the hash of the data, one over the trusted comment. Success is
 * reported only when both hold, and every failure carries the prefix "signature: ".
 */
#include "update/signature.h"

#include <sodium.h>

#include <array>
#include <optional>
#include <vector>

#include "util/base64.h"

namespace quorvane::update {
namespace {

constexpr std::size_t key_id_bytes = 8;
// A two-byte algorithm tag, the key id and the key itself: 2 + 8 + 32 = 42 bytes. A signature has
// the same layout with 64 bytes at the end, 74 in all.
constexpr std::size_t public_key_bytes = 2 + key_id_bytes + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t signature_bytes = 2 + key_id_bytes + crypto_sign_BYTES;
constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

std::unexpected<std::string> failure(std::string_view why) { return std::unexpected("signature: " + std::string(why)); }

// The lines are views into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Either the text itself, when it is already a minisign file, or the file its Base64 holds.
std::optional<std::string> file_text(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    if (text.starts_with(untrusted_prefix)) return std::string(text);
    auto decoded = util::base64_decode(text);
    // Base64 that decodes to something else, such as a bare key, is not a file and gives nothing.
    if (decoded && decoded->starts_with(untrusted_prefix)) return *decoded;
    return std::nullopt;
}

struct PublicKey {
    std::string key_id;
    std::string key;
};

std::expected<PublicKey, std::string> read_public_key(std::string_view text) {
    std::string line(text);
    // Both forms of key are accepted: in a whole file the key is on the second line, otherwise the
    // text is taken as the Base64 key itself.
    if (auto file = file_text(text)) {
        auto lines = lines_of(*file);
        if (lines.size() < 2) return failure("the public key is not a minisign key");
        line = std::string(lines[1]);
    }
    auto raw = util::base64_decode(line);
    if (!raw || raw->size() != public_key_bytes || !raw->starts_with("Ed")) return failure("the public key is not a minisign key");
    return PublicKey{raw->substr(2, key_id_bytes), raw->substr(2 + key_id_bytes)};
}

// The lengths of `sig` and `key` are not passed on, and libsodium reads 64 and 32 bytes from them,
// so callers must have checked both sizes beforehand.
bool ed25519_valid(std::string_view sig, std::string_view message, const std::string& key) {
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

}  // namespace

std::expected<void, std::string> verify_signature(std::string_view public_key, std::string_view signature,
                                                  std::string_view data) {
    // Runs once, on the first call; `sodium_init` returns 1 when the library was already started,
    // which counts as ready.
    static const bool sodium_ready = sodium_init() >= 0;
    if (!sodium_ready) return failure("the crypto library could not start");
    auto key = read_public_key(public_key);
    if (!key) return std::unexpected(key.error());

    auto file = file_text(signature);
    if (!file) return failure("not a minisign signature");
    auto lines = lines_of(*file);
    // The four lines are the untrusted comment, the signature, the trusted comment and the
    // signature that covers that comment.
    if (lines.size() < 4 || !lines[2].starts_with(trusted_prefix)) return failure("not a minisign signature");
    auto sig = util::base64_decode(lines[1]);
    if (!sig || sig->size() != signature_bytes) return failure("not a minisign signature");
    // "Ed" signs the data itself and needs it whole in memory; only the prehashed form is taken.
    if (!sig->starts_with("ED")) return failure("unsupported signature algorithm");
    // The id only tells which key was used; comparing it gives a clearer error than a failed
    // verification would.
    if (sig->substr(2, key_id_bytes) != key->key_id) return failure("signed with another key");
    std::string_view detached = std::string_view(*sig).substr(2 + key_id_bytes);

    // The prehashed form signs the 64-byte unkeyed BLAKE2b hash of the data, so the digest must
    // have exactly this length for the signature to match.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    std::string_view digest_text(reinterpret_cast<const char*>(digest.data()), digest.size());
    if (!ed25519_valid(detached, digest_text, key->key)) return failure("the package does not match its signature");

    auto global = util::base64_decode(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return failure("not a minisign signature");
    // The second signature covers the 64 raw bytes of the first followed by the comment without
    // its prefix, so a comment moved over from another signature fails.
    std::string signed_comment(detached);
    signed_comment += lines[2].substr(trusted_prefix.size());
    if (!ed25519_valid(*global, signed_comment, key->key)) return failure("the trusted comment does not match its signature");
    return {};
}

}  // namespace quorvane::update
