#include "config/commands.h"

#include "config/json_read.h"
#include "config/json_write.h"
#include "config/store.h"
#include "util/utf8.h"

namespace quorvane::config {
namespace {

template <class T>
std::expected<std::any, std::string> as_any(std::expected<T, std::string> read) {
    if (!read) return std::unexpected(std::move(read.error()));
    return std::any(std::move(*read));
}

}  // namespace

command::Result load_config(const command::Call&) {
    auto config = load_store();
    if (!config) return std::unexpected(config.error());
    return write_config_json(*config);
}

command::Result config_path(const command::Call&) { return Json(util::utf8_lossy(store_file_path().native())); }

std::expected<std::any, std::string> read_server_arg(const Json& value) { return as_any(read_server_value(value)); }
std::expected<std::any, std::string> read_settings_arg(const Json& value) {
    return as_any(read_settings_json(value));
}
std::expected<std::any, std::string> read_project_list_arg(const Json& value) {
    return as_any(read_project_list_value(value));
}
std::expected<std::any, std::string> read_snippet_list_arg(const Json& value) {
    return as_any(read_snippet_list_value(value));
}

}  // namespace quorvane::config
