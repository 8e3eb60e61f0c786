#pragma once
// The JSON forms of the records, every key in declared order. Each list writer appends one
// member to the object it is given.
#include <vector>

#include "config/records.h"
#include "util/json.h"

namespace quorvane::config {

// All 21 keys; an optional text without value as null.
Json write_server_json(const Server& server);

// All 60 keys; 32-bit floats by their shortest 32-bit digits, a float that is not finite as null.
Json write_settings_json(const Settings& settings);

void write_folders_json(Json& object, const std::vector<Folder>& folders);
void write_servers_json(Json& object, const std::vector<Server>& servers);
void write_snippets_json(Json& object, const std::vector<Snippet>& snippets);
void write_projects_json(Json& object, const std::vector<Project>& projects);

// The answer of `load_config`: version, settings and the four lists, in that order.
Json write_config_json(const Config& config);

}  // namespace quorvane::config
