#pragma once
// One in-process local shell: its launch, and the threads and task that serve it.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "local/local.h"
#include "local/pty.h"
#include "session/output_flow.h"
#include "session/session_input.h"

namespace quorvane::session {
class SessionManager;
}
namespace quorvane::local::detail {

// What the registry needs of a launched shell.
struct Launched {
    std::string id;
    session::InputSender input;
    std::shared_ptr<session::OutputFlow> flow;
};

// Opens the terminal, starts the shell and its threads and input task. Nothing is left running
// when it fails.
std::expected<Launched, std::string> local_pty_launch(command::AppContext& app, session::SessionManager& sessions, const LocalParams& params);

// The started shell with its two descriptors of the master end, handed to the threads.
struct StartedShell {
    local::UniqueFd master;
    local::UniqueFd reader;
    local::UniqueFd writer;
    local::Child child;
};

// Starts the reader, session and writer threads and the input task; `startup` (with "\r\n") is
// the first thing the writer types.
Launched start_session(command::AppContext& app, session::SessionManager& sessions, std::string id, StartedShell shell, std::optional<std::string> startup);

// The process-wide map from session id to shell process.
void remember_shell_pid(const std::string& session_id, std::uint32_t pid);
void forget_shell_pid(const std::string& session_id);

}  // namespace quorvane::local::detail
