#pragma once
// The stored-configuration commands and the readers of their record arguments.
#include <any>
#include <expected>
#include <string>

#include "command/call.h"

namespace quorvane::config {

// The whole document as the page loads it, after the folder repair and the version migration.
command::Result load_config(const command::Call& call);

// The full path of servers.toml as text.
command::Result config_path(const command::Call& call);

// Readers for the command table: a `Server`, a `Settings`, and lists of `Project` and `Snippet`.
std::expected<std::any, std::string> read_server_arg(const Json& value);
std::expected<std::any, std::string> read_settings_arg(const Json& value);
std::expected<std::any, std::string> read_project_list_arg(const Json& value);
std::expected<std::any, std::string> read_snippet_list_arg(const Json& value);

}  // namespace quorvane::config
