#include "keys/bundle_commands.h"

#include "command/runtime.h"
#include "keys/bundle.h"

namespace quorvane::keys {

boost::asio::awaitable<command::Result> export_bundle(const command::CallWith<ExportBundleArgs>& call) {
    auto job = [path = call.args.path, password = call.args.password,
                include_keys = call.args.include_keys]() -> command::Result {
        auto summary = bundle_export(path, password, include_keys);
        if (!summary) return std::unexpected(summary.error());
        return Json{{"servers", summary->servers}, {"secrets", summary->secrets}, {"keys", summary->keys}};
    };
    co_return co_await command::run_blocking(call.app.runtime, job);
}

boost::asio::awaitable<command::Result> import_bundle(const command::CallWith<ImportBundleArgs>& call) {
    auto job = [path = call.args.path,
                password = call.args.password]() -> command::Result {
        auto summary = bundle_import(path, password);
        if (!summary) return std::unexpected(summary.error());
        Json not_stored = Json::array();
        for (const auto& refused : summary->unstored) {
            not_stored.push_back({{"id", refused.server_id}, {"name", refused.server_name}, {"error", refused.error}});
        }
        return Json{{"added", summary->added}, {"updated", summary->updated}, {"secrets", summary->secrets}, {"keys", summary->keys}, {"notStored", std::move(not_stored)}};
    };
    co_return co_await command::run_blocking(call.app.runtime, job);
}

}  // namespace quorvane::keys
