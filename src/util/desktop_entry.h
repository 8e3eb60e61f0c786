#pragma once
#include <string>

namespace quorvane::util {

// One argument of a desktop entry's Exec line, quoted by the Desktop Entry rules and escaped for a
// string value.
std::string desktop_exec_quote(const std::string& argument);

}  // namespace quorvane::util
