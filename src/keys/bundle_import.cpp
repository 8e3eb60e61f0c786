#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "config/store.h"
#include "keys/bundle.h"
#include "keys/bundle_document.h"
#include "keys/bundle_file.h"
#include "keys/bundle_seal.h"
#include "keys/key_files.h"
#include "keys/known_hosts_merge.h"
#include "secrets/secrets.h"
#include "util/base64.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace quorvane::keys {
namespace {

// A key path of the exporting machine -> "keys/<name>" here.
using KeyPathMap = std::unordered_map<std::string, std::string>;

std::expected<Bundle, std::string> read_bundle_file(const std::string& path, const std::string& password) {
    auto file = read_bundle_file_bytes(path);
    if (!file) return std::unexpected(file.error());
    auto document = open_bundle(*file, password);
    if (!document) return std::unexpected(document.error());
    auto bundle = read_bundle_json(*document);
    if (!bundle) return std::unexpected("invalid bundle: " + bundle.error());
    return bundle;
}

std::expected<std::uint32_t, std::string> store_key_files(const std::vector<KeyFile>& keys, KeyPathMap& key_paths) {
    const auto folder = config::data_dir() / "keys";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected("create keys dir: " + util::os_error_text(ec.value()));
    if (auto restricted = restrict_key_file(folder); !restricted) return std::unexpected(restricted.error());
    std::uint32_t stored = 0;
    for (const auto& key : keys) {
        auto bytes = util::base64_decode(key.data_b64);
        if (!bytes) return std::unexpected("invalid key data: " + bytes.error());
        if (!is_safe_key_file_name(key.name)) return std::unexpected("unsafe key file name in bundle: " + key.name);
        auto name = store_key_file(folder, key.name, *bytes);
        if (!name) return std::unexpected(name.error());
        ++stored;
        for (const auto& ref : key.refs) key_paths.insert_or_assign(ref, "keys/" + *name);
    }
    return stored;
}

// `incoming` stays whole: the secrets step names its servers.
void merge_servers(std::vector<config::Server>& stored, const std::vector<config::Server>& incoming, const KeyPathMap& key_paths,
                   ImportSummary& summary) {
    for (auto server : incoming) {
        if (server.keyRef && !key_paths.empty()) {
            auto mapped = key_paths.find(std::string(util::trim_white_space(*server.keyRef)));
            if (mapped != key_paths.end()) server.keyRef = mapped->second;
        }
        auto same = std::ranges::find(stored, server.id, &config::Server::id);
        if (same != stored.end()) {
            *same = std::move(server);
            ++summary.updated;
        } else {
            stored.push_back(std::move(server));
            ++summary.added;
        }
    }
}

// The name the bundle gives the server with that id; the id itself when it carries none.
std::string server_name_for(const std::vector<config::Server>& servers, const std::string& id) {
    auto server = std::ranges::find(servers, id, &config::Server::id);
    return server != servers.end() && !server->name.empty() ? server->name : id;
}

template <class Record, class Key>
void append_new(std::vector<Record>& stored, std::vector<Record> incoming, Key Record::*key) {
    for (auto& record : incoming) {
        if (std::ranges::find(stored, record.*key, key) == stored.end()) stored.push_back(std::move(record));
    }
}

}  // namespace

std::expected<ImportSummary, std::string> bundle_import(const std::string& path, const std::string& password) {
    auto bundle = read_bundle_file(path, password);
    if (!bundle) return std::unexpected(bundle.error());

    ImportSummary summary;
    KeyPathMap key_paths;
    if (!bundle->keys.empty()) {
        auto stored = store_key_files(bundle->keys, key_paths);
        if (!stored) return std::unexpected(stored.error());
        summary.keys = *stored;
    }
    {
        config::StoreLock lock;
        auto config = config::read_store();
        if (!config) return std::unexpected(config.error());
        merge_servers(config->servers, bundle->servers, key_paths, summary);
        append_new(config->folders, std::move(bundle->folders), &config::Folder::name);
        append_new(config->snippets, std::move(bundle->snippets), &config::Snippet::id);
        if (auto saved = config::write_store(*config); !saved) return std::unexpected(saved.error());
    }
    for (const auto& [id, secret] : bundle->secrets) {
        // A secret the store refuses does not stop the rest; the user is told which and why, since
        // without it the server asks for its password again at the next connect.
        auto stored = secrets::secret_set(id, secret);
        if (stored) ++summary.secrets;
        else summary.unstored.push_back({id, server_name_for(bundle->servers, id), stored.error()});
    }
    if (bundle->known_hosts) {
        if (auto merged = known_hosts_merge(*bundle->known_hosts); !merged) return std::unexpected(merged.error());
    }
    return summary;
}

}  // namespace quorvane::keys
