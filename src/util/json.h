#pragma once
// One JSON type for the whole program: objects keep the order their fields were written in,
// which is the order every record and answer is specified in.
#include <nlohmann/json.hpp>

namespace quorvane {
using Json = nlohmann::ordered_json;
}
