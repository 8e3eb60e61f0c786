// The decisions of a shell launch: which program, which hook, which environment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "local/detail/shell_launch.h"
#include "local/shell_command.h"
#include "support/temp_home.h"
#include "util/base64.h"

namespace quorvane::local::detail {
namespace {

// The login shell's sources are tried in turn: $SHELL, the passwd entry, then /bin/sh. An empty
// value counts as missing in both of the first two.
TEST(ShellLaunch, DefaultShellIsTheLoginShell) {
    struct Case {
        const char* name;
        std::optional<std::string> shell_var, passwd_shell;
        const char* program;
    };
    const Case cases[] = {
        {"$SHELL first", "/bin/zsh", "/bin/bash", "/bin/zsh"},
        {"an empty $SHELL leaves the passwd entry", "", "/usr/bin/fish", "/usr/bin/fish"},
        {"no $SHELL", std::nullopt, "/bin/bash", "/bin/bash"},
        {"neither", std::nullopt, "", "/bin/sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(default_shell(c.shell_var, c.passwd_shell), c.program);
    }
}

TEST(ShellLaunch, APwshOnPathRunsOnlyWhenChosen) {
    test::TempDir dir;
    // Placed first on PATH and made executable, so a default that searched for pwsh would find it.
    std::ofstream(dir.path() / "pwsh") << "#!/bin/sh\n";
    ::chmod((dir.path() / "pwsh").c_str(), 0755);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* old_shell = std::getenv("SHELL");
    // Copied before setenv runs, because the pointer from getenv may no longer hold the old value
    // afterwards. The optional keeps an unset SHELL apart from an empty one, so it can be unset
    // again below.
    const std::optional<std::string> saved_shell = old_shell ? std::optional<std::string>(old_shell) : std::nullopt;
    ::setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
    ::setenv("SHELL", "/bin/bash", 1);

    // Both commands are built while the changed variables are in force. The checks wait until PATH
    // and SHELL are restored.
    const auto by_default = local_shell_command({}, "s1", dir.path() / "hooks");
    const auto chosen = local_shell_command({.shell = "pwsh"}, "s2", dir.path() / "hooks");

    ::setenv("PATH", old_path.c_str(), 1);
    if (saved_shell) ::setenv("SHELL", saved_shell->c_str(), 1);
    else ::unsetenv("SHELL");
    EXPECT_EQ(by_default.program, "/bin/bash");
    EXPECT_EQ(chosen.program, "pwsh");
}

// Only the last part of the path counts, and case and an .exe ending make no difference:
// /opt/x/PWSH.EXE is PowerShell. A leading dot is part of the name, so .bash is not bash.
TEST(ShellLaunch, ShellKindComesFromTheProgramsName) {
    struct Case {
        const char* program;
        ShellKind kind;
    };
    const Case cases[] = {
        {"pwsh", ShellKind::powershell},
        {"/opt/x/PWSH.EXE", ShellKind::powershell},
        {"powershell.exe", ShellKind::powershell},
        {"/bin/bash", ShellKind::bash},
        {"zsh", ShellKind::zsh},
        {"/bin/sh", ShellKind::other},
        {".bash", ShellKind::other},
        {"", ShellKind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(shell_kind(c.program), c.kind);
    }
}

// PowerShell's -EncodedCommand takes Base64 of UTF-16 text with the low byte first. An ASCII
// character becomes two bytes, '$' being 0x24 and 0x00, so the decoded size is twice the hook's
// length. That holds only while the hook stays plain ASCII.
TEST(ShellLaunch, PowerShellGetsItsHookEncoded) {
    auto args = powershell_args();
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "-NoExit");
    EXPECT_EQ(args[1], "-EncodedCommand");
    auto bytes = util::base64_decode(args[2]);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), powershell_prompt_hook().size() * 2);
    EXPECT_EQ((*bytes)[0], '$');
    EXPECT_EQ((*bytes)[1], '\0');
    EXPECT_TRUE(hook_launch(ShellKind::other, std::nullopt, std::nullopt).args.empty());
}

TEST(ShellLaunch, EnvironmentOrderLetsThePaneOverrideAndSkipsBlankKeys) {
    // Keys are trimmed first, so "  TERM " replaces the inherited TERM in its place and the blank
    // key is dropped. "A=B" is dropped too, as a name cannot contain an equals sign. New variables
    // go to the end, after the session id.
    auto env = shell_environment({"PATH=/usr/bin", "TERM=dumb", "HOME=/h"}, "sid", "/app/bin", {},
                                 {{"  TERM ", "vt100"}, {"   ", "x"}, {"A", "1"}, {"A=B", "2"}});
    EXPECT_EQ(env, (std::vector<std::string>{"PATH=/app/bin:/usr/bin", "TERM=vt100", "HOME=/h",
                                             "QUORVANE_SESSION=sid", "A=1"}));
    // With nothing inherited, TERM gets a default and PATH consists of the application's folder
    // alone.
    auto no_path = shell_environment({}, "sid", "/app/bin", {}, {});
    EXPECT_EQ(no_path, (std::vector<std::string>{"TERM=xterm-256color", "QUORVANE_SESSION=sid", "PATH=/app/bin"}));
}

// An application installed in /usr/bin must not put /usr/bin ahead of the user's /usr/local/bin.
TEST(ShellLaunch, AFolderAlreadyOnPathStaysWhereItIs) {
    // The folder stands last, alone and first in these paths, and each path must come back
    // unchanged. PATH is the first variable passed in and is edited in place, so front() finds it.
    for (const auto* path : {"/usr/local/bin:/usr/bin", "/usr/bin", "/usr/bin:/bin"}) {
        auto env = shell_environment({std::string("PATH=") + path}, "sid", "/usr/bin", {}, {});
        EXPECT_EQ(env.front(), std::string("PATH=") + path);
    }
    // Whole entries are compared. /usr/bin/x and /usr/binary only begin like /usr/bin, so the
    // folder is still missing and goes to the front.
    auto env = shell_environment({"PATH=/usr/bin/x:/usr/binary"}, "sid", "/usr/bin", {}, {});
    EXPECT_EQ(env.front(), "PATH=/usr/bin:/usr/bin/x:/usr/binary");
}

// Shells find the agent client in the build's bin folder, or beside the installed application.
TEST(ShellLaunch, TheAgentFolderIsTheBuildsBinOrTheInstalledProgramsOwn) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        // Relative to the temporary folder. An empty string means that folder itself, and nullopt
        // means that no folder is found.
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"a build", {"quorvane", "bin/quorvane-agent"}, "bin"},
        {"an install", {"quorvane", "quorvane-agent"}, ""},
        {"both: the build's", {"quorvane-agent", "bin/quorvane-agent"}, "bin"},
        {"a bin folder without the agent", {"quorvane", "bin/other"}, std::nullopt},
        {"no agent", {"quorvane"}, std::nullopt},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        for (const auto& file : c.files) {
            // The file's parent has to exist before the stream can create a file such as
            // bin/quorvane-agent.
            std::filesystem::create_directories((dir.path() / file).parent_path());
            std::ofstream(dir.path() / file) << "#!/bin/sh\n";
        }
        auto found = find_agent_bin_dir(dir.path());
        if (!c.want) {
            EXPECT_EQ(found, std::nullopt) << c.name;
        } else {
            EXPECT_EQ(found, c.want->empty() ? dir.path().string() : (dir.path() / *c.want).string()) << c.name;
        }
    }
}

TEST(ShellLaunch, HookFilesArePrivateAndSourceTheUsersOwn) {
    test::TempDir dir;
    auto files = write_hook_files(dir.path() / "shell");
    ASSERT_TRUE(files) << files.error();
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "shell").c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner and
    // none for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream rc(files->bash_rc);
    std::string text((std::istreambuf_iterator<char>(rc)), std::istreambuf_iterator<char>());
    // The launch uses this file as bash's startup file, so it has to load the user's .bashrc
    // itself or their settings would be lost.
    EXPECT_NE(text.find(". \"$HOME/.bashrc\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(files->zsh_dir / ".zshrc"));
    // zsh reads .zshrc from the folder in ZDOTDIR, which the launch points elsewhere. The folder
    // passed as the third argument, /u/z, is handed on in the second variable so that it is not
    // lost.
    auto zsh = hook_launch(ShellKind::zsh, *files, "/u/z");
    ASSERT_EQ(zsh.env.size(), 2u);
    EXPECT_EQ(zsh.env[0].key, "ZDOTDIR");
    EXPECT_EQ(zsh.env[1].value, "/u/z");
}

}  // namespace
}  // namespace quorvane::local::detail
