#pragma once
#include <string>
#include <string_view>

#include "util/json.h"

namespace quorvane::coord {

// The text of member `key` when `value` is an object and that member is a string; else empty.
std::string json_get_str(const Json& value, std::string_view key);

// True exactly when the reply is an object whose `ok` is the JSON value true.
bool reply_ok(const Json& reply);

// {"error": text, "ok": false}: the reply of every refusal.
Json error_reply(std::string text);

// A copy whose objects, at every depth, hold their members in ascending byte order of the keys:
// the order of every object coordination sends.
Json with_sorted_keys(const Json& value);

// The reply as it travels on the agent socket: compact, the members of every object in ascending
// byte order of their keys, then one LF. A value that cannot be written becomes {"ok":false}.
std::string reply_line(const Json& reply);

}  // namespace quorvane::coord
