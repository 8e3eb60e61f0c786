#include "util/os_error.h"

#include <cerrno>
#include <cstring>

namespace quorvane::util {

std::string os_error_text(int errnum) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = ::strerror_r(errnum, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(errnum) + ")";
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace quorvane::util
