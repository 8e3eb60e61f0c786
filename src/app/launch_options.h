#pragma once
// The command line as a command-line program reads it: the options the application knows start
// it; --help and --version only print; anything else is a usage error.
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::app {

enum class LaunchRequest { start,
                           help,
                           version };

// The request of `args` (the program path first), or the text saying which argument is not known.
// The values of --cwd and --port are taken as given, whatever they start with; a --cwd without one,
// as a file manager's empty %f leaves it, still starts the application.
std::expected<LaunchRequest, std::string> read_launch_request(std::span<const std::string> args);

// The lines --help prints, and a usage error after its message.
std::string_view usage_text();

// "quorvane 2.19.1": what --version prints.
std::string version_line();

}  // namespace quorvane::app
