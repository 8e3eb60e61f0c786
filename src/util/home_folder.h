#pragma once
#include <optional>
#include <string>

namespace quorvane::util {

// The user's home folder: $HOME, else the passwd entry; nullopt when neither gives one.
std::optional<std::string> home_folder();

}  // namespace quorvane::util
