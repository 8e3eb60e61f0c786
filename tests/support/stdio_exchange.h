#pragma once
#include <string>
#include <vector>

#include "util/json.h"

namespace quorvane::test {

// Runs `quorvane --stdio` with the given requests (one per line) and returns every output line
// parsed, in order. The host must exit 0.
std::vector<Json> stdio_exchange(const std::vector<Json>& requests, const std::vector<std::string>& extra_args = {});

// The answer with this id among the lines.
Json answer_for(const std::vector<Json>& lines, int id);

// A request line: {"id":id,"cmd":cmd,"args":args}.
Json request(int id, const std::string& cmd, Json args = Json::object());

}  // namespace quorvane::test
