#pragma once
// The document sealed inside an export bundle, and the key files it carries.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"
#include "util/json.h"

namespace quorvane::keys {

// X(key, type, value when the key is absent, whether the key is required), in written order.
#define QUORVANE_KEY_FILE_FIELDS(X)                 \
    X(refs, std::vector<std::string>, {}, required) \
    X(name, std::string, {}, required)              \
    X(data_b64, std::string, {}, required)

// One key file: the trimmed key paths of the servers that led to it, its file name in an
// importer's keys folder, and its bytes in standard Base64.
struct KeyFile {
    QUORVANE_KEY_FILE_FIELDS(QUORVANE_RECORD_MEMBER)
    bool operator==(const KeyFile&) const = default;
};

#define QUORVANE_BUNDLE_FIELDS(X)                           \
    X(version, std::uint32_t, 0, required)                  \
    X(folders, std::vector<config::Folder>, {}, required)   \
    X(servers, std::vector<config::Server>, {}, required)   \
    X(snippets, std::vector<config::Snippet>, {}, required) \
    X(secrets, config::StringMap, {}, required)             \
    X(keys, std::vector<keys::KeyFile>, {}, required)       \
    X(known_hosts, std::optional<std::string>, std::nullopt, defaulted)

// `secrets` maps a server id to its password or key passphrase.
struct Bundle {
    QUORVANE_BUNDLE_FIELDS(QUORVANE_RECORD_MEMBER)
    bool operator==(const Bundle&) const = default;
};

inline constexpr std::uint32_t bundle_version = 1;

// Appends the "keys" member: one {"refs","name","data_b64"} object per key file, in list order.
void write_keys_json(Json& object, const std::vector<KeyFile>& keys);

// Compact JSON, members in declared order; "serialize: <error>" when a text is not UTF-8.
std::expected<std::string, std::string> write_bundle_json(const Bundle& bundle);

// The document read strictly; the error is the JSON reader's text with its line and column.
std::expected<Bundle, std::string> read_bundle_json(std::string_view text);

}  // namespace quorvane::keys
