#pragma once
// Which copy of one of this project's programs a desktop entry should start. Entries outlive the
// program that writes them, and one naming the build folder breaks when the build is cleaned.
#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvane::util {

// The program `name` beside `running_exe`, else in the configured bin folder. When `running_exe`
// runs from the build folder, an installed copy comes first: the first executable one on PATH
// outside the build folder, then the configured bin folder's, then the build folder's own.
// nullopt when none exists.
std::optional<std::filesystem::path> lasting_program(std::string_view name, const std::filesystem::path& running_exe);

}  // namespace quorvane::util
