#pragma once
// The page's export and import of bundles; both run their body on the blocking pool.
#include "command/call.h"

namespace quorvane::keys {

struct ExportBundleArgs {
    std::string path;
    std::string password;
    bool include_keys;
    static constexpr auto fields() {
        return std::tuple{command::path_arg("path", &ExportBundleArgs::path),
                          command::arg("password", &ExportBundleArgs::password),
                          command::arg("includeKeys", &ExportBundleArgs::include_keys)};
    }
};

struct ImportBundleArgs {
    std::string path;
    std::string password;
    static constexpr auto fields() {
        return std::tuple{command::path_arg("path", &ImportBundleArgs::path),
                          command::arg("password", &ImportBundleArgs::password)};
    }
};

// export_bundle {path, password, includeKeys} -> {servers, secrets, keys}
boost::asio::awaitable<command::Result> export_bundle(const command::CallWith<ExportBundleArgs>& call);

// import_bundle {path, password} -> {added, updated, secrets, keys, notStored: [{id, name, error}]},
// notStored naming every secret the credential store refused, with its text.
boost::asio::awaitable<command::Result> import_bundle(const command::CallWith<ImportBundleArgs>& call);

}  // namespace quorvane::keys
