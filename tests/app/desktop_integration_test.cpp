/*
 * Checks the desktop-facing pieces: the badge picture, the hotkey parser, the quoting of a program
 * path in a desktop entry, and the context menu files. The first three call their functions
 * directly and share no state. The last one sends commands to the host inside a temporary home and
 * compares what lands on disk with the files the application computes for that home. Its steps
 * build on each other: install, install again, damage, remove, remove again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/context_menu.h"
#include "platform/badge_image.h"
#include "platform/hotkey.h"
#include "support/build_paths.h"
#include "support/stdio_exchange.h"
#include "support/temp_home.h"
#include "util/desktop_entry.h"
#include "util/lasting_program.h"

namespace quorvane::test {
namespace {

TEST(BadgeImage, OrangeDiscWithSoftEdge) {
    auto rgba = platform::badge_image();
    // Pixels lie row by row in four bytes, the alpha last: for (15, 15) that is (15 * 32 + 15) * 4
    // + 3 = 1983.
    auto alpha = [&](int x, int y) { return rgba[static_cast<std::size_t>((y * 32 + x) * 4 + 3)]; };
    int opaque = 0;
    // Transparent pixels carry the orange too, so the shape is drawn by the alpha alone and the
    // soft edge blends without a dark fringe.
    for (int i = 0; i < 32 * 32; ++i) {
        EXPECT_EQ(rgba[i * 4 + 0], 255);
        EXPECT_EQ(rgba[i * 4 + 1], 165);
        EXPECT_EQ(rgba[i * 4 + 2], 40);
        opaque += rgba[i * 4 + 3] == 255;
    }
    EXPECT_EQ(opaque, 616);
    EXPECT_EQ(alpha(15, 15), 255);
    // Columns 1 and 30 mirror each other about the middle of 0 to 31, so equal values show that
    // the disc is centred.
    EXPECT_EQ(alpha(1, 15), 125);
    EXPECT_EQ(alpha(30, 15), 125);
    for (auto [x, y] : {std::pair{0, 15}, {0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
}

TEST(ParseHotkey, Table) {
    // One of accelerator and error is null in each row, and a null accelerator marks a text that
    // must be refused.
    struct Case {
        const char* text;
        const char* accelerator;
        const char* error;
    };
    // Names are read without regard to case and spaces around a plus are ignored. "Control++T"
    // splits into "Control", an empty token and "T", and the empty one is reported before anything
    // else.
    const Case cases[] = {
        {"F12", "F12", nullptr},
        {"f9", "F9", nullptr},
        {"control+alt+t", "<Control><Alt>t", nullptr},
        {"Control + Alt + Space", "<Control><Alt>space", nullptr},
        {"CmdOrCtrl+Shift+Num5", "<Control><Shift>KP_5", nullptr},
        {"Super+/", "<Super>slash", nullptr},
        {"Alt+T+K", nullptr,
         "Invalid hotkey format: \"Alt+T+K\", a hotkey has its modifiers first and only one main key, for example: \"Shift + Alt + K\""},
        {"Shift+Control", nullptr,
         "Invalid hotkey format: \"Shift+Control\", a hotkey has its modifiers first and only one main key, for example: \"Shift + Alt + K\""},
        {"Control++T", nullptr, "Found empty token while parsing hotkey: Control++T"},
        {"Control+Alt+", nullptr, "Found empty token while parsing hotkey: Control+Alt+"},
        {"Ctrl", nullptr, "\"Ctrl\" is not recognised as a valid key for a hotkey"},
        {"Control+Hyper", nullptr, "\"Hyper\" is not recognised as a valid key for a hotkey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = platform::parse_hotkey(c.text);
        if (c.accelerator) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(platform::hotkey_accelerator(*r), c.accelerator);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST(ContextMenu, ExecArgumentQuoting) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Two layers of escaping add up. A quote first gets a backslash for the argument, and that
    // backslash is then doubled for the entry's string value; a backslash therefore ends up as
    // four. A percent sign is doubled because a single one starts a field code, and a line break
    // becomes the two characters \n.
    const Case cases[] = {
        {"/usr/bin/quorvane", R"("/usr/bin/quorvane")"},
        {"/opt/my apps/q", R"("/opt/my apps/q")"},
        {"/a\"b", R"("/a\\"b")"},
        {"/a$b`c", R"("/a\\$b\\`c")"},
        {"/a\\b", R"("/a\\\\b")"},
        {"/100%/q", R"("/100%%/q")"},
        {"/a\nb", R"("/a\nb")"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::desktop_exec_quote(c.in), c.out) << c.in;
}

TEST(ContextMenu, InstallTwiceRemoveOneRemoveAll) {
    TempHome home;
    auto lines = stdio_exchange({request(1, "context_menu_installed"), request(2, "set_context_menu", {{"enabled", true}}),
                                 request(3, "set_context_menu", {{"enabled", true}}), request(4, "context_menu_installed")});
    EXPECT_EQ(answer_for(lines, 1)["ok"], false);
    EXPECT_EQ(answer_for(lines, 2)["ok"], nullptr);
    EXPECT_EQ(answer_for(lines, 3)["ok"], nullptr);
    EXPECT_EQ(answer_for(lines, 4)["ok"], true);

    // The build's program names itself, unless a copy installed on this machine outlasts it.
    const std::string program =
        util::lasting_program("quorvane", build::quorvane()).value_or(build::quorvane()).string();
    // The expected paths and contents come from the application's own function, so they depend on
    // passing the same program path the host picks.
    const auto files = app::context_menu_files(home.data_home(), program);
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files) {
        std::ifstream in(f.path);
        std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(text, f.contents) << f.path;
        EXPECT_NE(text.find("Name=Open in Quorvane"), std::string::npos);
    }
    EXPECT_NE(files[0].contents.find("MimeType=inode/directory;"), std::string::npos);
    EXPECT_NE(files[0].contents.find("Exec=\"" + program + "\" --cwd %f"), std::string::npos);

    // With one of the three files gone the menu counts as not installed. Removal must then cope
    // with the gap, and a second removal with no files at all.
    std::filesystem::remove(files[2].path);
    lines = stdio_exchange({request(1, "context_menu_installed"), request(2, "set_context_menu", {{"enabled", false}}),
                            request(3, "set_context_menu", {{"enabled", false}}), request(4, "context_menu_installed")});
    EXPECT_EQ(answer_for(lines, 1)["ok"], false);
    EXPECT_EQ(answer_for(lines, 2)["ok"], nullptr);
    EXPECT_EQ(answer_for(lines, 3)["ok"], nullptr);
    EXPECT_EQ(answer_for(lines, 4)["ok"], false);
    for (const auto& f : files) EXPECT_FALSE(std::filesystem::exists(f.path)) << f.path;
}

}  // namespace
}  // namespace quorvane::test
