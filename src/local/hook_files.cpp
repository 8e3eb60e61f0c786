#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "local/detail/shell_launch.h"
#include "util/atomic_file.h"
#include "util/os_error.h"

namespace quorvane::local::detail {
namespace {

// bash reads this instead of ~/.bashrc, so it reads that first.
constexpr const char* bash_rc = R"(# Written by Quorvane for its local shells: your own ~/.bashrc, then a prompt hook
# that tells the terminal the working folder (OSC 7).
if [ -f "$HOME/.bashrc" ]; then . "$HOME/.bashrc"; fi
__quorvane_osc7() { printf '\033]7;file://%s\033\\' "${PWD//\%/%25}"; }
PROMPT_COMMAND="__quorvane_osc7${PROMPT_COMMAND:+;$PROMPT_COMMAND}"
)";

// zsh finds these through ZDOTDIR; they read the user's own files from the user's own folder.
constexpr const char* zsh_env = R"(# Written by Quorvane for its local shells.
__quorvane_zdotdir=$ZDOTDIR
ZDOTDIR=${QUORVANE_USER_ZDOTDIR:-$HOME}
[[ -f $ZDOTDIR/.zshenv ]] && source $ZDOTDIR/.zshenv
ZDOTDIR=$__quorvane_zdotdir
unset __quorvane_zdotdir
)";

constexpr const char* zsh_rc = R"(# Written by Quorvane for its local shells: your own .zshrc, then a prompt hook
# that tells the terminal the working folder (OSC 7).
ZDOTDIR=${QUORVANE_USER_ZDOTDIR:-$HOME}
unset QUORVANE_USER_ZDOTDIR
[[ -f $ZDOTDIR/.zshrc ]] && source $ZDOTDIR/.zshrc
__quorvane_osc7() { printf '\033]7;file://%s\033\\' "${PWD//\%/%25}" }
autoload -Uz add-zsh-hook && add-zsh-hook precmd __quorvane_osc7
)";

// Private folders only: whoever can change these files runs code in every new shell.
std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected("mkdir " + dir.string() + ": " + util::os_error_text(ec.value()));
    if (::chmod(dir.c_str(), 0700) != 0) return std::unexpected("chmod " + dir.string() + ": " + util::last_os_error_text());
    return {};
}

std::expected<void, std::string> write_if_changed(const std::filesystem::path& path, std::string_view text) {
    {
        std::ifstream in(path, std::ios::binary);
        std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in && old == text) return {};
    }
    // A shell starting meanwhile sees the old file or the new one, never half of one.
    if (auto written = util::write_file_atomically(path, text, 0600); !written) {
        return std::unexpected("write " + path.string() + ": " + written.error().text);
    }
    return {};
}

}  // namespace

std::expected<HookFiles, std::string> write_hook_files(const std::filesystem::path& folder) {
    HookFiles files{folder / "bashrc", folder / "zsh"};
    for (const auto& dir : {folder, files.zsh_dir}) {
        if (auto r = make_private_dir(dir); !r) return std::unexpected(r.error());
    }
    const std::pair<std::filesystem::path, const char*> contents[] = {
        {files.bash_rc, bash_rc}, {files.zsh_dir / ".zshenv", zsh_env}, {files.zsh_dir / ".zshrc", zsh_rc}};
    for (const auto& [path, text] : contents) {
        if (auto r = write_if_changed(path, text); !r) return std::unexpected(r.error());
    }
    return files;
}

}  // namespace quorvane::local::detail
