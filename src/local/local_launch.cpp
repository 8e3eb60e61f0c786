#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "local/detail/local_session.h"
#include "local/detail/shell_launch.h"
#include "session/data_dir.h"
#include "util/uuid.h"

extern char** environ;

namespace quorvane::local::detail {
namespace {

std::optional<std::string> env_var(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> passwd_field(bool shell) {
    struct passwd pw {}, *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    const char* v = shell ? found->pw_shell : found->pw_dir;
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> home_folder() {
    auto home = env_var("HOME");
    if (home && !home->empty()) return home;
    return passwd_field(false);
}

std::optional<std::string> existing_bin_dir() {
    auto dir = resource_dir();
    if (!dir) return std::nullopt;
    std::error_code ec;
    auto bin = *dir / "bin";
    if (!std::filesystem::is_directory(bin, ec)) return std::nullopt;
    return bin.string();
}

std::vector<std::string> app_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

}  // namespace

std::expected<Launched, std::string> local_pty_launch(app::AppContext& app, const LocalParams& params) {
    std::string id = util::new_uuid_v4();
    auto terminal = pty::open_pty({static_cast<std::uint16_t>(params.rows), static_cast<std::uint16_t>(params.cols)});
    if (!terminal) return std::unexpected(terminal.error());

    std::string program = params.shell ? *params.shell
                                       : default_shell(env_var("PATH"), env_var("SHELL"), passwd_field(true));
    ShellKind kind = shell_kind(program);
    std::optional<HookFiles> files;
    if (kind == ShellKind::bash || kind == ShellKind::zsh) {
        // Without its files the shell still starts, only without reporting its folder.
        if (auto written = write_hook_files(session::data_dir() / "shell")) files = *written;
    }
    HookLaunch hook = hook_launch(kind, files, env_var("ZDOTDIR"));

    pty::Command command;
    command.program = program;
    command.args = hook.args;
    command.env = shell_environment(app_environment(), id, existing_bin_dir(), hook.env, params.env);
    command.cwd = params.cwd && !params.cwd->empty() ? params.cwd : home_folder();

    auto child = pty::spawn(std::move(terminal->slave), command);
    if (!child) return std::unexpected(child.error());
    remember_shell_pid(id, static_cast<std::uint32_t>(child->pid()));
    auto reader = pty::duplicate(terminal->master.get());
    if (!reader) {
        forget_shell_pid(id);
        return std::unexpected("clone reader failed: " + reader.error());
    }
    auto writer = pty::duplicate(terminal->master.get());
    if (!writer) {
        forget_shell_pid(id);
        return std::unexpected("take writer failed: " + writer.error());
    }
    return start_session(app, id,
                         StartedShell{std::move(terminal->master), std::move(*reader), std::move(*writer), std::move(*child)},
                         params.startup);
}

}  // namespace quorvane::local::detail
