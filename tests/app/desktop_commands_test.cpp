// Trash, default handlers, the page's desktop plugin calls and the shortcut's texts, through the
// window-less host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <thread>

#include "support/files.h"
#include "support/stdio_exchange.h"
#include "support/temp_home.h"
#include "util/base64.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An answer without an error yields a placeholder text, so a comparison or a get<std::string>() on
// it ends in a readable mismatch and not in an exception.
Json err_of(const Json& answer) { return answer.contains("err") ? answer["err"] : Json("<no error>"); }

TEST(LocalTrash, MovesItemsIntoTheUsersTrashAndNeverDeletesRoots) {
    TempHome home;
    fs::path file = home.home() / "notes.txt";
    fs::path folder = home.home() / "old project";
    write_file(file, "keep me");
    write_file(folder / "inner.txt", "inside");
    fs::path relative_file = home.home() / "relative.txt";
    write_file(relative_file, "by name");

    // Request 3 gives a bare file name, which is resolved against the working directory. The
    // directory belongs to the whole process, so it is put back right after the exchange, before
    // other tests run.
    fs::path before = fs::current_path();
    fs::current_path(home.home());
    // Three items that must move (a file, a folder named with a trailing slash, a bare name), then
    // three that must fail: the root, a missing name in an existing folder, and a name in a folder
    // that does not exist either.
    auto lines = stdio_exchange({
        request(1, "local_trash", {{"path", file.string()}}),
        request(2, "local_trash", {{"path", folder.string() + "/"}}),
        request(3, "local_trash", {{"path", "relative.txt"}}),
        request(4, "local_trash", {{"path", "/"}}),
        request(5, "local_trash", {{"path", (home.home() / "missing").string()}}),
        request(6, "local_trash", {{"path", (home.home() / "no-such-folder" / "x").string()}}),
    });
    fs::current_path(before);

    // The trash of the desktop standard has two halves: files holds the item itself, info holds a
    // .trashinfo record of the same name.
    fs::path trash = home.data_home() / "Trash";
    for (int id : {1, 2, 3}) EXPECT_EQ(answer_for(lines, id)["ok"], nullptr) << answer_for(lines, id).dump();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_file(trash / "files" / "notes.txt"), "keep me");
    EXPECT_TRUE(fs::exists(trash / "info" / "notes.txt.trashinfo"));
    // The trailing slash of request 2 must not cost the folder its name: it arrives as "old
    // project" with its contents.
    EXPECT_EQ(read_file(trash / "files" / "old project" / "inner.txt"), "inside");
    EXPECT_EQ(read_file(trash / "files" / "relative.txt"), "by name");

    EXPECT_TRUE(fs::exists("/"));
    EXPECT_TRUE(err_of(answer_for(lines, 4)).get<std::string>().starts_with("trash /: ")) << answer_for(lines, 4).dump();
    // Only the lead of this message is held, with the path as it was asked for; the reason after
    // it may vary. The missing parent folder below is held to its full text.
    std::string missing = err_of(answer_for(lines, 5));
    EXPECT_TRUE(missing.starts_with("trash " + (home.home() / "missing").string() + ": ")) << missing;
    EXPECT_EQ(err_of(answer_for(lines, 6)),
              "trash " + (home.home() / "no-such-folder" / "x").string() + ": No such file or directory (os error 2)");
}

// A default handler of the test's own for folders, files and addresses: it writes what it was
// given (a local path, or the address) to a record file, so opening can be checked without a desktop.
class RecordingHandler {
public:
    // Sets up the whole chain from a file type to the record: a script, a desktop entry that runs
    // it, and a list that makes the entry the default. It has to be built before the exchange that
    // opens something, and the TempHome has to outlive it, as all its files lie in there. The
    // record file itself appears with the first opening.
    explicit RecordingHandler(const TempHome& home) : record_(home.root() / "opened.txt") {
        fs::path script = home.root() / "record-open";
        // Appending gives one line for each opening, so several calls can be counted. The single
        // quotes keep a record path with spaces in one piece for the shell.
        write_file(script, "#!/bin/sh\necho \"$1\" >> '" + record_.string() + "'\n");
        // Without the execute bit the desktop entry could not start the script.
        fs::permissions(script, fs::perms::owner_all);
        write_file(home.data_home() / "applications" / "recorder.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.string() +
                       " %u\nMimeType=inode/directory;text/plain;application/toml;application/octet-stream;"
                       "x-scheme-handler/https;x-scheme-handler/mailto;\n");
        // The same six types as in the entry's MimeType line. The entry says what it can open,
        // this list makes it the one chosen.
        std::string list = "[Default Applications]\n";
        for (const char* type : {"inode/directory", "text/plain", "application/toml", "application/octet-stream",
                                 "x-scheme-handler/https", "x-scheme-handler/mailto"}) {
            list += std::string(type) + "=recorder.desktop\n";
        }
        write_file(home.config_home() / "mimeapps.list", list);
    }

    // The addresses opened so far, once `count` of them have arrived (or the hang guard ran out).
    std::vector<std::string> opened(std::size_t count) const {
        std::vector<std::string> lines;
        // The script runs as a program of its own and may write after the host has answered, hence
        // the polling every 50 ms for at most 10 s. When time runs out the lines found so far are
        // returned, so the caller's comparison shows what is absent. More than `count` lines can
        // come back, because the record is never emptied between exchanges.
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(50ms)) {
            // Each round reads the file again from its start, so lines kept from the round before
            // would be counted twice.
            lines.clear();
            std::ifstream in(record_);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= count) break;
        }
        return lines;
    }

private:
    fs::path record_;
};

TEST(OpenFolders, ConfigFileOrItsFolderAndTheLogFolder) {
    TempHome home;
    RecordingHandler handler(home);
    fs::path config = home.config_home() / "Quorvane";
    // There is no servers.toml yet, so even with reveal off it is the folder that opens.
    auto lines = stdio_exchange({request(1, "open_config", {{"reveal", false}})});
    EXPECT_EQ(answer_for(lines, 1)["ok"], nullptr) << answer_for(lines, 1).dump();
    EXPECT_EQ(handler.opened(1), std::vector<std::string>{config.string()});
    EXPECT_FALSE(fs::exists(config / "servers.toml"));  // never created by opening

    // With the file in place, the two forms of open_config account for one opening of the file and
    // one of its folder.
    write_file(config / "servers.toml", "version = 2\n");
    lines = stdio_exchange({request(1, "open_config", {{"reveal", false}}), request(2, "open_config", {{"reveal", true}}),
                            request(3, "open_logs_dir")});
    for (int id : {1, 2, 3}) EXPECT_EQ(answer_for(lines, id)["ok"], nullptr) << answer_for(lines, id).dump();
    // Nothing in the test makes this folder, so opening the logs has to create it.
    EXPECT_TRUE(fs::is_directory(config / "logs"));
    // Four, not three: the record still holds the line of the first exchange.
    auto opened = handler.opened(4);
    // The first line is settled, as it was waited for before the second exchange began. The other
    // three come from separate programs in no fixed order, so only they are sorted.
    std::sort(opened.begin() + 1, opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{config.string(), config.string(), (config / "logs").string(),
                                                (config / "servers.toml").string()}));
}

TEST(LocalReveal, WithoutAFileManagerOnTheBusTheClosestExistingFolderOpens) {
    TempHome home;
    RecordingHandler handler(home);
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied into a string because the pointer from getenv may not survive a change of the
    // environment. An empty optional means the variable was not set and stays that way afterwards.
    std::optional<std::string> saved = bus ? std::optional<std::string>(bus) : std::nullopt;
    // Keeps the exchange off the bus address of the session that runs the tests, where a real file
    // manager could take the reveal before the recording handler does.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const fs::path src = home.home() / "src";
    fs::create_directories(src);
    // The first path lacks only its file, so its parent opens. The second lacks x.txt, deeper and
    // gone, so the search has to climb three levels. Both end at src.
    auto lines = stdio_exchange({
        request(1, "local_reveal", {{"path", (src / "not-there.txt").string()}}),
        request(2, "local_reveal", {{"path", (src / "gone" / "deeper" / "x.txt").string()}}),
    });
    if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    for (int id : {1, 2}) EXPECT_EQ(answer_for(lines, id)["ok"], nullptr) << answer_for(lines, id).dump();
    EXPECT_EQ(handler.opened(2), (std::vector<std::string>{src.string(), src.string()}));
}

TEST(OpenFolders, NoHandlerIsAnErrorText) {
    TempHome home;
    // The section is there but empty, so this home names no default for folders.
    write_file(home.config_home() / "mimeapps.list", "[Default Applications]\n");
    // Only the test's own, empty, application folders: no system handler may answer.
    setenv("XDG_DATA_DIRS", (home.root() / "no-system-data").c_str(), 1);
    // Nor a file manager on the bus, which a reveal would ask first.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::optional<std::string> saved = bus ? std::optional<std::string>(bus) : std::nullopt;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto lines = stdio_exchange({
        request(1, "open_logs_dir"),
        request(2, "local_reveal", {{"path", home.home().string()}}),
    });
    if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    unsetenv("XDG_DATA_DIRS");
    const std::pair<int, std::string> cases[] = {{1, "open logs dir: "}, {2, "file manager: "}};
    for (const auto& [id, lead] : cases) {
        std::string err = err_of(answer_for(lines, id));
        EXPECT_TRUE(err.starts_with(lead)) << err;
        // Something must follow the lead. The reason is worded by the system, so only its presence
        // is checked.
        EXPECT_GT(err.size(), lead.size()) << err;
    }
}

TEST(OpenerPlugin, OpensOnlyPermittedSchemesAndFoldersAndTheCapabilityHolds) {
    TempHome home;
    RecordingHandler handler(home);
    fs::path inside = home.home() / "docs";
    fs::create_directories(inside);
    // Puts the plugin's prefix before the command name, so call(1, "open_url", ...) asks for
    // plugin:opener|open_url.
    auto call = [](int id, const char* cmd, Json args) { return request(id, std::string("plugin:opener|") + cmd, args); };
    // Calls 1, 2 and 5 are permitted, the rest must be refused. The last one is written out by
    // hand because it names a window other than the one the capability covers.
    auto lines = stdio_exchange({
        call(1, "open_url", {{"url", "https://example.com/a?b=1"}}),
        call(2, "open_url", {{"url", "MAILTO:someone@example.com"}}),
        call(3, "open_url", {{"url", "javascript:alert(1)"}}),
        call(4, "open_url", {{"url", "file:///etc/passwd"}}),
        call(5, "open_path", {{"path", inside.string()}}),
        call(6, "open_path", {{"path", "/etc/passwd"}}),
        call(7, "open_path", {{"path", (home.home() / ".." / ".." / "..").string()}}),
        call(8, "open_path", {{"path", "docs"}}),
        call(9, "open_url", {}),
        Json{{"id", 10}, {"cmd", "plugin:opener|open_url"}, {"window", "other"}, {"args", {{"url", "https://x"}}}},
    });
    EXPECT_EQ(answer_for(lines, 1)["ok"], nullptr) << answer_for(lines, 1).dump();
    // Schemes are matched without regard to case, yet the handler receives the address as it was
    // typed: the sorted list below still has MAILTO in capitals.
    EXPECT_EQ(answer_for(lines, 2)["ok"], nullptr) << answer_for(lines, 2).dump();
    EXPECT_EQ(err_of(answer_for(lines, 3)), "Not allowed to open url javascript:alert(1)");
    EXPECT_EQ(err_of(answer_for(lines, 4)), "Not allowed to open url file:///etc/passwd");
    EXPECT_EQ(answer_for(lines, 5)["ok"], nullptr) << answer_for(lines, 5).dump();
    EXPECT_EQ(err_of(answer_for(lines, 6)), "Not allowed to open path /etc/passwd");
    // This path begins with the home folder as text but climbs out of it through its dots, so a
    // comparison of prefixes alone would let it pass.
    EXPECT_TRUE(err_of(answer_for(lines, 7)).get<std::string>().starts_with("Not allowed to open path "));
    // A relative path is refused even though a folder of that name exists in the home.
    EXPECT_EQ(err_of(answer_for(lines, 8)), "Not allowed to open path docs");
    EXPECT_EQ(err_of(answer_for(lines, 9)), "plugin:opener|open_url needs a text `url`");
    EXPECT_EQ(err_of(answer_for(lines, 10)), "opener.open_url not allowed on window other");
    // Waits for the three permitted calls. Their scripts finish in no fixed order, so the lines
    // are sorted; by byte value "/" comes before "M" and "M" before "h".
    auto opened = handler.opened(3);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{inside.string(), "MAILTO:someone@example.com", "https://example.com/a?b=1"}));
}

TEST(DesktopPlugins, ClipboardNotificationsAndTrayStateInTheProcess) {
    TempHome home;
    Json menu = Json::array({{{"id", "open"}, {"text", "Open Quorvane"}}, {{"id", "quit"}, {"text", "Quit"}}});
    // The order of the requests matters, because they share one clipboard and one set of tray
    // icons. Request 1 reads before the write and request 3 after it; the icon main is made,
    // changed, looked up, refused a second time, emptied of its menu and removed, with a lookup
    // after each stage that counts.
    auto lines = stdio_exchange({
        request(1, "plugin:clipboard-manager|read_text"),
        request(2, "plugin:clipboard-manager|write_text", {{"text", "echo 한글 \"quoted\"\n"}}),
        request(3, "plugin:clipboard-manager|read_text"),
        request(4, "plugin:notification|is_permission_granted"),
        request(5, "plugin:notification|request_permission"),
        request(6, "plugin:notification|notify", {{"title", "Agent waiting"}, {"body", "claude in api"}}),
        request(7, "plugin:tray|new", {{"id", "main"}, {"tooltip", "Quorvane — 1 session(s) running"}, {"menu", menu}}),
        request(8, "plugin:tray|set_tooltip", {{"id", "main"}, {"tooltip", "Quorvane — 2 agent(s) waiting for you"}}),
        request(9, "plugin:tray|get_by_id", {{"id", "main"}}),
        request(10, "plugin:tray|new", {{"id", "main"}}),
        request(11, "plugin:tray|set_menu", {{"id", "main"}, {"menu", Json::array({{{"id", 3}}})}}),
        request(12, "plugin:tray|set_menu", {{"id", "main"}, {"menu", nullptr}}),
        request(13, "plugin:tray|get_by_id", {{"id", "main"}}),
        request(14, "plugin:tray|remove_by_id", {{"id", "main"}}),
        request(15, "plugin:tray|get_by_id", {{"id", "main"}}),
        request(16, "plugin:tray|set_tooltip", {{"id", "main"}, {"tooltip", "x"}}),
        request(17, "plugin:tray|new", {{"id", "t2"}, {"icon", {{"width", 2}, {"height", 2}, {"rgba", "AAAA"}}}}),
        request(18, "plugin:app|default_window_icon"),
    });
    // A clipboard nothing was written to reads as an empty text, not as null or an error.
    EXPECT_EQ(answer_for(lines, 1)["ok"], "");
    EXPECT_EQ(answer_for(lines, 2)["ok"], nullptr);
    EXPECT_EQ(answer_for(lines, 3)["ok"], "echo 한글 \"quoted\"\n");
    EXPECT_EQ(answer_for(lines, 4)["ok"], true);
    EXPECT_EQ(answer_for(lines, 5)["ok"], "granted");
    EXPECT_EQ(answer_for(lines, 6)["ok"], nullptr);
    bool shown = false;
    for (const auto& line : lines) {
        // Answers carry no `event` member, so the empty default skips them along with other
        // events.
        if (line.value("event", "") != "notification-shown") continue;
        shown = true;
        EXPECT_EQ(line["window"], "main");
        EXPECT_EQ(line["payload"], (Json{{"title", "Agent waiting"}, {"body", "claude in api"}}));
    }
    EXPECT_TRUE(shown);

    EXPECT_EQ(answer_for(lines, 7)["ok"], "main");
    // The lookup shows the tooltip set by request 8 together with the menu given by request 7:
    // changing the one leaves the other alone.
    EXPECT_EQ(answer_for(lines, 9)["ok"],
              (Json{{"id", "main"}, {"tooltip", "Quorvane — 2 agent(s) waiting for you"}, {"menu", menu}, {"shown", true}}));
    EXPECT_EQ(err_of(answer_for(lines, 10)), "a tray icon with the id main exists already");
    // The entry has a number for its id and no text at all.
    EXPECT_EQ(err_of(answer_for(lines, 11)), "plugin:tray|set_menu needs a menu [{id, text}]");
    // A null menu is accepted and stored as an empty list.
    EXPECT_EQ(answer_for(lines, 13)["ok"]["menu"], Json::array());
    EXPECT_EQ(answer_for(lines, 14)["ok"], nullptr);
    // Looking up a removed icon is no error and gives null, while changing it, as the next request
    // does, is an error.
    EXPECT_EQ(answer_for(lines, 15)["ok"], nullptr);
    EXPECT_EQ(err_of(answer_for(lines, 16)), "no tray icon with the id main");
    // A 2 by 2 icon needs 2 * 2 * 4 = 16 bytes, and "AAAA" decodes to 3.
    EXPECT_EQ(err_of(answer_for(lines, 17)),
              "plugin:tray|new needs an icon whose rgba holds width * height * 4 bytes in Base64");

    Json icon = answer_for(lines, 18)["ok"];
    EXPECT_EQ(icon["width"], 32);
    EXPECT_EQ(icon["height"], 32);
    auto rgba = util::base64_decode(icon["rgba"].get<std::string>());
    ASSERT_TRUE(rgba);
    // 32 * 32 pixels of 4 bytes each make 4096.
    EXPECT_EQ(rgba->size(), 4096u);
}

TEST(GlobalHotkey, TextsOfTheWindowlessHost) {
    TempHome home;
    auto lines = stdio_exchange({
        request(1, "set_global_hotkey", {{"accel", nullptr}}),
        request(2, "set_global_hotkey"),
        request(3, "set_global_hotkey", {{"accel", " \t "}}),
        request(4, "set_global_hotkey", {{"accel", " Control+Alt+ "}}),
        request(5, "set_global_hotkey", {{"accel", "Alt+T+K"}}),
        request(6, "set_global_hotkey", {{"accel", "F12"}}),
        request(7, "set_taskbar_badge", {{"count", 4000000000u}}),
        request(8, "set_taskbar_badge", {{"count", 0}}),
    });
    // A null, an absent and a blank accelerator all succeed without a hotkey. The count of
    // 4000000000 lies above the signed 32-bit limit of 2147483647 but still fits the unsigned
    // type, so it must be taken.
    for (int id : {1, 2, 3, 7, 8}) EXPECT_EQ(answer_for(lines, id)["ok"], nullptr) << answer_for(lines, id).dump();
    // The outer spaces are gone from both places where the text is quoted. What is left ends in a
    // plus, and the token after that plus is empty.
    EXPECT_EQ(err_of(answer_for(lines, 4)), "hotkey 'Control+Alt+': Found empty token while parsing hotkey: Control+Alt+");
    EXPECT_EQ(err_of(answer_for(lines, 5)),
              "hotkey 'Alt+T+K': Invalid hotkey format: \"Alt+T+K\", a hotkey has its modifiers first and only one main "
              "key, for example: \"Shift + Alt + K\"");
    // F12 parses, so this error comes from the later step of registering it, which needs a window.
    EXPECT_EQ(err_of(answer_for(lines, 6)), "hotkey 'F12': Unable to register hotkey: this host has no desktop window");
}

}  // namespace
}  // namespace quorvane::test
