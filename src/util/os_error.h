#pragma once
#include <string>

namespace quorvane::util {

// "No such file or directory (os error 2)": the system's message, then the number it came from.
std::string os_error_text(int errnum);

// The same for the calling thread's current errno.
std::string last_os_error_text();

}  // namespace quorvane::util
