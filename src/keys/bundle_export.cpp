#include <algorithm>

#include "config/store.h"
#include "keys/bundle.h"
#include "keys/bundle_document.h"
#include "keys/bundle_file.h"
#include "keys/bundle_seal.h"
#include "keys/key_path.h"
#include "keys/known_hosts.h"
#include "secrets/secrets.h"
#include "util/atomic_file.h"
#include "util/base64.h"
#include "util/read_text_file.h"
#include "util/utf8.h"

namespace quorvane::keys {
namespace {

// Far above any private key; keeps a key path that names a device or a huge file out of memory.
constexpr std::size_t max_key_file_bytes = 1024 * 1024;

config::StringMap collect_secrets(const std::vector<config::Server>& servers) {
    config::StringMap secrets;
    for (const auto& server : servers) {
        if (server.id.empty()) continue;
        // A server whose secret cannot be read travels without it.
        auto secret = secrets::secret_get(server.id);
        if (secret && *secret) secrets.insert_or_assign(server.id, **secret);
    }
    return secrets;
}

bool has_ref(const std::vector<KeyFile>& keys, std::string_view ref) {
    return std::ranges::any_of(keys, [&](const KeyFile& k) { return std::ranges::find(k.refs, ref) != k.refs.end(); });
}

bool has_name(const std::vector<KeyFile>& keys, std::string_view name) {
    return std::ranges::any_of(keys, [&](const KeyFile& k) { return k.name == name; });
}

std::string free_name(const std::vector<KeyFile>& keys, const std::string& base) {
    std::string candidate = base;
    for (unsigned counter = 2; has_name(keys, candidate); ++counter) candidate = base + "." + std::to_string(counter);
    return candidate;
}

// One record per distinct content; a key file that cannot be read is left out without a word.
std::vector<KeyFile> collect_key_files(const std::vector<config::Server>& servers) {
    std::vector<KeyFile> keys;
    for (const auto& server : servers) {
        if (!server.keyRef) continue;
        const std::string ref(util::trim_white_space(*server.keyRef));
        if (ref.empty() || has_ref(keys, ref)) continue;
        const auto path = resolve_key_path(ref);
        auto bytes = util::read_file_bytes(path, max_key_file_bytes);
        if (!bytes) continue;
        auto data = util::base64_encode(*bytes);
        auto same = std::ranges::find(keys, data, &KeyFile::data_b64);
        if (same != keys.end()) {
            same->refs.push_back(ref);
            continue;
        }
        std::string name = util::utf8_lossy(path.filename().native());
        if (name.empty()) name = "id_key";
        keys.push_back(KeyFile{{ref}, free_name(keys, name), std::move(data)});
    }
    return keys;
}

}  // namespace

std::expected<ExportSummary, std::string> bundle_export(const std::string& path, const std::string& password,
                                                        bool include_keys) {
    if (password.empty()) return std::unexpected(std::string("password must not be empty"));
    auto config = config::read_store();
    if (!config) return std::unexpected(config.error());

    Bundle bundle;
    bundle.version = bundle_version;
    bundle.folders = std::move(config->folders);
    bundle.servers = std::move(config->servers);
    bundle.snippets = std::move(config->snippets);
    bundle.secrets = collect_secrets(bundle.servers);
    if (include_keys) bundle.keys = collect_key_files(bundle.servers);
    // Read without the store lock: known_hosts is only ever replaced whole.
    if (auto text = util::read_text_file(known_hosts_path())) bundle.known_hosts = std::move(*text);

    auto document = write_bundle_json(bundle);
    if (!document) return std::unexpected(document.error());
    auto file = seal_bundle(*document, password);
    if (!file) return std::unexpected(file.error());
    // Import reads no file above this size, so a larger export could never be restored.
    if (file->size() > max_bundle_file_bytes) {
        std::string error = "export too large: " + std::to_string(file->size()) +
                            " bytes, more than the 64 MiB an import can read";
        if (include_keys) error += "; export without the key files";
        return std::unexpected(error);
    }
    if (auto written = util::write_file_atomically(path, *file, 0600); !written) {
        return std::unexpected("write " + path + ": " + written.error().text);
    }
    return ExportSummary{static_cast<std::uint32_t>(bundle.servers.size()),
                         static_cast<std::uint32_t>(bundle.secrets.size()),
                         static_cast<std::uint32_t>(bundle.keys.size())};
}

}  // namespace quorvane::keys
