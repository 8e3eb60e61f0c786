#pragma once
#include <string_view>

namespace quorvane::daemond {

// One line on standard error with the time. Never given terminal input.
void log_line(std::string_view text);

}  // namespace quorvane::daemond
