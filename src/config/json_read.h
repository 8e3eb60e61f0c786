#pragma once
// Records read from a JSON value that the command layer has already parsed. Members are taken in
// ascending byte order of their keys; the error texts name neither key nor position.
#include <expected>
#include <string>
#include <vector>

#include "config/records.h"
#include "util/json.h"

namespace quorvane::config {

std::expected<Server, std::string> read_server_value(const Json& value);
std::expected<Settings, std::string> read_settings_json(const Json& value);
std::expected<std::vector<Project>, std::string> read_project_list_value(const Json& value);
std::expected<std::vector<Snippet>, std::string> read_snippet_list_value(const Json& value);
std::expected<std::vector<Forward>, std::string> read_forward_list_value(const Json& value);
std::expected<std::vector<EnvVar>, std::string> read_env_list_value(const Json& value);

// A copy whose objects, at every depth, hold their members in ascending byte order of the keys.
Json sorted_json(const Json& value);

}  // namespace quorvane::config
