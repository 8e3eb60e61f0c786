#pragma once
// The JSON text the hosts send: compact, bytes that are not UTF-8 replaced rather than thrown on,
// and every float in the back end's number text (0.00001, 1000000000000000.0, 1e+16, 1e-6), so a
// value reaches the page in the form its writer computed.
#include <string>

#include "util/json.h"

namespace quorvane::util {

std::string json_dump(const Json& value);

}  // namespace quorvane::util
