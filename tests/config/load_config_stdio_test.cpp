// load_config and config_path through the real program's window-less host.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/build_paths.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_home.h"
#include "util/json.h"

namespace quorvane::test {
namespace {
namespace fs = std::filesystem;

// Each call starts a new process with its own standard input, so nothing is carried over between
// calls except what is on disk. The command is pasted into the JSON text unescaped and must hold
// no quote or backslash. The checks are EXPECT because gtest's ASSERT can't be used in a function
// that returns a value; a null value stands in when there is no answer line.
Json call(const std::string& cmd, const std::string& binary = build::quorvane()) {
    auto r = run_program({binary, "--stdio"}, "{\"id\":1,\"cmd\":\"" + cmd + "\",\"args\":{}}\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto lines = split_lines(r.out);
    EXPECT_EQ(lines.size(), 1u) << r.out;
    return lines.empty() ? Json() : Json::parse(lines[0]);
}

TEST(LoadConfig, FirstStartAnswersTheDefaultDocumentAndWritesNoFile) {
    TempHome home;
    const auto answer = call("load_config");
    const auto& ok = answer["ok"];
    EXPECT_EQ(ok["version"], 2);
    const std::vector<std::string> setting_keys = {
        "theme", "font", "fontSize", "scrollback", "cursorStyle", "cursorBlink", "copyOnSelect", "lineHeight",
        "letterSpacing", "linkClick", "termPadBottom", "rightClick", "defaultShell", "restoreSessions",
        "startupMode", "pinnedServers", "keybinds", "autoReconnect", "visualBell", "showQuickBar",
        "quickBarDismiss", "tabGrouping", "sshShellIntegration", "quietHours", "quietStart", "quietEnd",
        "agentDetect", "coordEnabled", "helperRowAllTabs", "budgetUsd", "snippetSeed", "coordApprove",
        "notifyEnabled", "notifyAgentsOnly", "pasteUpload", "webhookUrl", "webhookFormat", "persistScrollback",
        "notifySound", "notifySoundVolume", "customTitlebar", "webhookDelayMin", "webhookRepeatMin",
        "remoteUsage", "quickApprove", "confirmQuit", "closeToTray", "useDaemon", "pasteWarnMultiline",
        "wordSeparator", "fontWeight", "fontWeightBold", "minContrast", "scrollSensitivity", "bellSound",
        "dropAnyFile", "dropUploadMaxMb", "automations", "globalHotkey", "ligatures"};
    // The keys are gathered by iterating, not looked up by name, so the comparison covers their
    // order as well as their presence.
    std::vector<std::string> keys;
    for (auto it = ok["settings"].begin(); it != ok["settings"].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, setting_keys);
    EXPECT_EQ(ok["settings"]["wordSeparator"], " ()[]{}',\"`");
    for (const char* list : {"folders", "servers", "snippets", "projects"}) EXPECT_EQ(ok[list], Json::array());
    // is_empty throws for a path that does not exist, so this shows two things: the folder has
    // been made, and no servers.toml was put in it.
    EXPECT_TRUE(fs::is_empty(home.config_home() / "Quorvane"));

    EXPECT_EQ(call("config_path")["ok"], (home.config_home() / "Quorvane" / "servers.toml").string());
}

TEST(LoadConfig, VersionOneIsMigratedOnDisk) {
    TempHome home;
    const auto file = home.config_home() / "Quorvane" / "servers.toml";
    fs::create_directories(file.parent_path());
    // There is no version key, which counts as an old document. The migration must turn
    // pasteWarnMultiline on although the file says false, and 1.2000000476837158, the double form
    // of 1.2f, must be answered as 1.2.
    write_file(file, "[settings]\npasteWarnMultiline = false\nlineHeight = 1.2000000476837158\n");
    const auto ok = call("load_config")["ok"];
    EXPECT_EQ(ok["version"], 2);
    EXPECT_EQ(ok["settings"]["pasteWarnMultiline"], true);
    EXPECT_EQ(ok["settings"]["lineHeight"].dump(), "1.2");
    // rfind with position 0 tests for a prefix. The new version must stand at the start of the
    // file itself, so the migration was saved and not merely answered.
    EXPECT_EQ(read_file(file).rfind("version = 2\n", 0), 0u);
}

TEST(LoadConfig, DamagedFilesAnswerTheirErrors) {
    TempHome home;
    const auto file = home.config_home() / "Quorvane" / "servers.toml";
    fs::create_directories(file.parent_path());

    // The byte 0xff can't occur in UTF-8. The error therefore starts with "read" and comes before
    // any TOML parsing.
    write_file(file, "version = 2\n\xff\n");
    EXPECT_EQ(call("load_config")["err"], "read " + file.string() + ": stream did not contain valid UTF-8");

    // "fontSize = " takes 11 characters, so the value starts at column 12, and the two carets
    // cover the two characters of -1.
    write_file(file, "[settings]\nfontSize = -1\n");
    EXPECT_EQ(call("load_config")["err"], "parse " + file.string() +
                                              ": TOML parse error at line 2, column 12\n"
                                              "  |\n"
                                              "2 | fontSize = -1\n"
                                              "  |            ^^\n"
                                              "invalid value: integer `-1`, expected u32\n");
    // Without a version key this file would be due for migration, but a failed parse must leave it
    // byte for byte as it was.
    EXPECT_EQ(read_file(file), "[settings]\nfontSize = -1\n");
}

TEST(LoadConfig, ServersTomlBesideTheProgramIsPortableOnlyInAPrivateFolder) {
    TempHome home;
    // The program is copied to a folder of its own, so that the servers.toml beside it belongs to
    // this test and the mode of the folder can be changed freely.
    TempDir install;
    const auto binary = install.path() / "quorvane";
    fs::copy_file(build::quorvane(), binary);
    write_file(install.path() / "servers.toml", "version = 2\n[[folders]]\nname = 'portable'\n");

    ::chmod(install.path().c_str(), 0755);
    // With mode 0755 only the owner can write to the folder, so the file beside the program wins
    // over the one in the config folder. load_config must then read that same file, not just
    // report its path.
    EXPECT_EQ(call("config_path", binary)["ok"], (install.path() / "servers.toml").string());
    EXPECT_EQ(call("load_config", binary)["ok"]["folders"], Json::parse(R"([{"name":"portable"}])"));

    // Anyone may write there, so anyone could have planted it.
    ::chmod(install.path().c_str(), 0777);
    // The portable file is still there; only the folder's mode has changed. The path must fall
    // back to the config folder.
    EXPECT_EQ(call("config_path", binary)["ok"], (home.config_home() / "Quorvane" / "servers.toml").string());
}

}  // namespace
}  // namespace quorvane::test
