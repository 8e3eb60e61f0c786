#pragma once
// Where the agent socket lives, for the application and for the client agents run.
#include <filesystem>

namespace quorvane::agent_path {

// $QUORVANE_AGENT_SOCK when set; else agent.sock in the program's runtime folder
// ($QUORVANE_RUNTIME_DIR, else $XDG_RUNTIME_DIR/quorvane, else /tmp/quorvane-<uid>).
std::filesystem::path agent_socket_path();

// Whether a shell's client would find `path` on its own, without being told through
// QUORVANE_AGENT_SOCK: only the runtime folder of the plain user session counts.
bool is_default_agent_socket(const std::filesystem::path& path);

}  // namespace quorvane::agent_path
