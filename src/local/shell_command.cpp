#include "local/shell_command.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "agent_path/agent_socket_path.h"
#include "local/detail/shell_launch.h"

extern char** environ;

namespace quorvane::local {
namespace {

std::optional<std::string> env_var(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> passwd_field(bool shell) {
    struct passwd pw {
    }, *found = nullptr;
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

std::vector<std::string> own_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

}  // namespace

local::Command local_shell_command(const ShellRequest& request, const std::string& session_id,
                                   const std::filesystem::path& hook_folder) {
    using namespace detail;
    std::string program = request.shell ? *request.shell
                                        : default_shell(env_var("SHELL"), passwd_field(true));
    ShellKind kind = shell_kind(program);
    std::optional<HookFiles> files;
    if (kind == ShellKind::bash || kind == ShellKind::zsh) {
        if (auto written = write_hook_files(hook_folder)) files = *written;
    }
    HookLaunch hook = hook_launch(kind, files, env_var("ZDOTDIR"));
    // The agents' client finds the socket by itself only at its usual place; tell it any other.
    if (auto socket = agent_path::agent_socket_path(); !agent_path::is_default_agent_socket(socket)) {
        hook.env.push_back({"QUORVANE_AGENT_SOCK", socket.string()});
    }

    local::Command command;
    command.program = program;
    command.args = hook.args;
    command.env = shell_environment(own_environment(), session_id, request.bin_dir, hook.env, request.env);
    command.cwd = request.cwd && !request.cwd->empty() ? request.cwd : home_folder();
    return command;
}

std::string default_shell_name() {
    std::string program = detail::default_shell(env_var("SHELL"), passwd_field(true));
    return std::filesystem::path(program).filename().string();
}

}  // namespace quorvane::local
