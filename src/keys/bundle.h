#pragma once
// Export and import bundles: the saved servers, folders and snippets, their secrets, optionally
// their key files, and the trusted host keys, sealed in one password-encrypted file. Both calls
// block (the key derivation alone takes 19 MiB and two passes): run them on the blocking pool.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quorvane::keys {

struct ExportSummary {
    std::uint32_t servers = 0;
    std::uint32_t secrets = 0;
    std::uint32_t keys = 0;
};

// A secret of the bundle that the credential store refused.
struct UnstoredSecret {
    std::string server_id;
    std::string server_name;  // the bundle's name for that server, else its id
    std::string error;        // the store's text: "keyring set: …"
    bool operator==(const UnstoredSecret&) const = default;
};

struct ImportSummary {
    std::uint32_t added = 0;
    std::uint32_t updated = 0;
    std::uint32_t secrets = 0;
    std::uint32_t keys = 0;
    std::vector<UnstoredSecret> unstored;  // in the order the secrets were tried
};

// Writes the bundle to `path` through a temporary file beside it, flushed and renamed over it, so
// a failed export leaves an earlier file at that path whole. Only `path` is written. A bundle larger
// than import reads is refused: "export too large: <n> bytes, more than the 64 MiB an import can
// read", with "; export without the key files" when they were asked for.
std::expected<ExportSummary, std::string> bundle_export(const std::string& path, const std::string& password,
                                                        bool include_keys);

// Merges the bundle at `path` into this installation: key files into the data folder's keys
// folder, servers, folders and snippets into servers.toml, secrets into the credential store and
// host keys into known_hosts, in that order; what was written before a failure stays.
std::expected<ImportSummary, std::string> bundle_import(const std::string& path, const std::string& password);

}  // namespace quorvane::keys
