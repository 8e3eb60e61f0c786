/*
 * Builds a local shell in order: a terminal, the shell spawned on its slave end, two more
 * descriptors of the master, then the threads and task that take them all over. Each resource is
 * held by a local owner, so an early return closes the descriptors and kills and reaps the child.
 */
#include "local/detail/local_session.h"
#include "local/detail/shell_launch.h"
#include "local/shell_command.h"
#include "session/data_dir.h"
#include "util/uuid.h"

namespace quorvane::local::detail {

std::expected<Launched, std::string> local_pty_launch(command::AppContext& app, session::SessionManager& sessions, const LocalParams& params) {
    std::string id = util::new_uuid_v4();
    auto terminal = local::open_pty(local::clamped_window_size(params.cols, params.rows));
    if (!terminal) return std::unexpected(terminal.error());

    const ShellRequest request{params.shell, params.cwd, params.env, agent_bin_dir()};
    auto child = local::spawn(std::move(terminal->slave), local_shell_command(request, id, session::data_dir() / "shell"));
    if (!child) return std::unexpected(child.error());
    // The pid table has no such owner: each failing return below must forget the id, or
    // local_shell_pid would keep answering with a reaped pid.
    remember_shell_pid(id, static_cast<std::uint32_t>(child->pid()));
    auto reader = local::duplicate(terminal->master.get());
    if (!reader) {
        forget_shell_pid(id);
        return std::unexpected("clone reader failed: " + reader.error());
    }
    auto writer = local::duplicate(terminal->master.get());
    if (!writer) {
        forget_shell_pid(id);
        return std::unexpected("take writer failed: " + writer.error());
    }
    return start_session(app, sessions, id,
                         StartedShell{std::move(terminal->master), std::move(*reader), std::move(*writer), std::move(*child)},
                         params.startup);
}

}  // namespace quorvane::local::detail
