#include "keys/bundle_document.h"

#include "config/json_text_record.h"
#include "config/json_write.h"

namespace quorvane::config::detail {
QUORVANE_RECORD_TABLE_NAMED(keys::KeyFile, "KeyFile", QUORVANE_KEY_FILE_FIELDS)
QUORVANE_RECORD_TABLE_NAMED(keys::Bundle, "Bundle", QUORVANE_BUNDLE_FIELDS)
}  // namespace quorvane::config::detail

namespace quorvane::keys {

void write_keys_json(Json& object, const std::vector<KeyFile>& keys) {
    Json list = Json::array();
    for (const auto& key : keys) list.push_back(Json{{"refs", key.refs}, {"name", key.name}, {"data_b64", key.data_b64}});
    object["keys"] = std::move(list);
}

std::expected<std::string, std::string> write_bundle_json(const Bundle& bundle) {
    Json document = Json::object();
    document["version"] = bundle.version;
    config::write_folders_json(document, bundle.folders);
    config::write_servers_json(document, bundle.servers);
    config::write_snippets_json(document, bundle.snippets);
    Json secrets = Json::object();
    for (const auto& [id, secret] : bundle.secrets) secrets[id] = secret;
    document["secrets"] = std::move(secrets);
    write_keys_json(document, bundle.keys);
    document["known_hosts"] = bundle.known_hosts ? Json(*bundle.known_hosts) : Json(nullptr);
    try {
        return document.dump();
    } catch (const Json::exception& e) {
        return std::unexpected("serialize: " + std::string(e.what()));
    }
}

std::expected<Bundle, std::string> read_bundle_json(std::string_view text) {
    auto node = config::parse_json_text(text);
    if (!node) return std::unexpected(node.error());
    return config::read_json_text_record<Bundle>(*node);
}

}  // namespace quorvane::keys
