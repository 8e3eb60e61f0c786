#include "util/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace quorvane::util {

std::optional<std::string> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return std::string(pw->pw_dir);
    return std::nullopt;
}

}  // namespace quorvane::util
