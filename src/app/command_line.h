#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command/call.h"

namespace quorvane::app {

// The process's arguments as texts, the program path first; bytes that are not UTF-8 become U+FFFD.
std::vector<std::string> command_line_args(int argc, char** argv);

// The raw folder of the first "--cwd <dir>" or "--cwd=<dir>"; later ones are never looked at.
std::optional<std::string> find_cwd_arg(std::span<const std::string> args);

// True when an argument is exactly "--multi".
bool has_flag(std::span<const std::string> args, std::string_view flag);

// Turns a folder given with "--cwd" into the form the page opens. Never fails.
std::string normalize_cwd_arg(std::string_view raw);

// The process-wide start folder, written once at start-up and taken once by the page.
void set_initial_cwd(std::string cwd);

// Command `take_initial_cwd`: the start folder as a string, then null ever after.
command::Result take_initial_cwd(const command::Call&);

}  // namespace quorvane::app
