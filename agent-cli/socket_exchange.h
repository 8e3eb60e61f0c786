#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace quorvane::agent_cli {

// Sends `line` and an LF to the agent socket at `path` and reads the one reply line back (without
// its LF). Fails with a text for the user when the socket cannot be reached or gives no reply.
std::expected<std::string, std::string> exchange_line(const std::filesystem::path& path, const std::string& line);

}  // namespace quorvane::agent_cli
