#pragma once
#include <string>

namespace quorvane::util {

// A random version-4 UUID in lower-case text form, from the operating system's random source.
std::string new_uuid_v4();

}  // namespace quorvane::util
