/*
 * Checks the commands that list, rename, create and save local files, mostly by sending requests
 * through a stdio exchange and matching each answer to its request by id. A success carries its
 * value under "ok", null where there is nothing to return, and a failure carries its text under
 * "err". Files are laid out in a temporary home first, and tests that change something also look
 * at the disk afterwards, since an answer alone does not show what happened to the bytes. Sorting
 * and the reading of the mount table are called directly, with fixed input that a real folder or
 * machine could not guarantee.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "app/local_listing.h"
#include "app/user_folders.h"
#include "support/stdio_exchange.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is written and closed when the statement ends. An
// existing file is emptied first, and the parent folder must already exist.
void touch(const fs::path& p, const std::string& text = "") { std::ofstream(p) << text; }

// Keeps the order of the listing, so comparing the result checks the sorting as well.
std::vector<std::string> names(const Json& listing) {
    std::vector<std::string> out;
    for (const auto& e : listing) out.push_back(e["name"].get<std::string>());
    return out;
}

// The names are chosen so that other orders fail. "_under" comes before "A.txt" only if letters
// are compared in lower case, "a.txt" comes before "a2" because a dot sorts below a digit, and the
// accented name comes last because its first byte is above "z".
TEST(LocalList, FoldersFirstThenFullLowerCaseAndLinksAsLinks) {
    TempHome home;
    const fs::path dir = home.root() / "listing";
    fs::create_directories(dir / "b");
    touch(dir / "a2");
    touch(dir / "A.txt", "12345");
    touch(dir / "_under");
    touch(dir / "\xc3\xa9t\xc3\xa9");  // été
    touch(dir / "zeta");
    fs::create_directory_symlink(dir / "b", dir / "link-to-b");
    // 1970-01-01 00:00:01 and before the epoch
    touch(dir / "old");
    // Times are set once the files have their text, because writing would renew them.
    utimbuf one{1, 1};
    ::utime((dir / "A.txt").c_str(), &one);
    utimbuf before{-100, -100};
    ::utime((dir / "old").c_str(), &before);

    auto lines = stdio_exchange({request(1, "local_list", {{"path", dir.string()}})});
    const Json listing = answer_for(lines, 1)["ok"];
    EXPECT_EQ(names(listing), (std::vector<std::string>{"b", "_under", "A.txt", "a2", "link-to-b", "old", "zeta",
                                                        "\xc3\xa9t\xc3\xa9"}));
    for (const auto& e : listing) {
        SCOPED_TRACE(e.dump());
        EXPECT_EQ(e["path"], (dir / e["name"].get<std::string>()).string());
        // The link points to a folder but is listed as a link, which is why it is sorted among the
        // files above.
        if (e["name"] == "link-to-b") {
            EXPECT_FALSE(e["isDir"].get<bool>());
        }
        if (e["name"] == "A.txt") {
            EXPECT_EQ(e["size"], 5);
            EXPECT_EQ(e["mtime"], 1);
        }
        // The file's time is -100, and times before the epoch are reported as 0.
        if (e["name"] == "old") {
            EXPECT_EQ(e["mtime"], 0);
        }
    }
    // keys in their order
    std::vector<std::string> keys;
    // The order is part of the answer's format. A Json type that sorted its keys would give isDir
    // first here.
    for (auto it = listing[0].begin(); it != listing[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "isDir", "size", "mtime"}));
}

// All three spellings become "readme" in lower case, so only a stable sort keeps them as given.
// The folder moves from last to first.
TEST(LocalList, EqualLowerCaseNamesKeepTheirOrder) {
    std::vector<app::ListingEntry> entries = {{"Readme", "", false}, {"README", "", false}, {"readme", "", false}, {"dir", "", true}};
    app::sort_listing(entries);
    EXPECT_EQ(entries[0].name, "dir");
    EXPECT_EQ(entries[1].name, "Readme");
    EXPECT_EQ(entries[2].name, "README");
    EXPECT_EQ(entries[3].name, "readme");
}

// A name that is not UTF-8 is shown with U+FFFD, but its path keeps the bytes, so the entry can
// still be renamed, and two names that differ only in such a byte stay two entries.
TEST(LocalList, PathsOfNamesThatAreNotUtf8AddressTheirOwnFiles) {
    TempHome home;
    // The single byte e9 is not valid UTF-8, so the folder itself needs the special path form as
    // well as the files in it.
    const fs::path dir = home.root() / "caf\xe9";
    fs::create_directories(dir);
    touch(dir / "caf\xe9.txt", "e9");
    touch(dir / "caf\xe8.txt", "e8");
    // In a path sent as text, a raw byte is written as a NUL and two hex digits. The length 3 has
    // to be given, because a string built from the literal alone would end at the NUL and be
    // empty.
    const std::string dir_text = (home.root() / "caf").string() + std::string("\0e9", 3);

    auto listed = stdio_exchange({request(1, "local_list", {{"path", dir_text}})});
    const Json listing = answer_for(listed, 1)["ok"];
    EXPECT_EQ(names(listing), (std::vector<std::string>{"caf\xef\xbf\xbd.txt", "caf\xef\xbf\xbd.txt"}));
    // Both entries show the same name, so their order says nothing; the set checks that the two
    // paths differ and are the expected ones.
    std::set<std::string> paths;
    for (const auto& e : listing) paths.insert(e["path"].get<std::string>());
    const std::string e8 = dir_text + "/caf" + std::string("\0e8", 3) + ".txt";
    const std::string e9 = dir_text + "/caf" + std::string("\0e9", 3) + ".txt";
    EXPECT_EQ(paths, (std::set<std::string>{e8, e9}));

    // Uses a path in the form the listing returned, with a suffix added. Both ends must be turned
    // back into raw bytes, or the file checked below would not exist under its new name.
    auto renamed = stdio_exchange({request(1, "local_rename", {{"from", e9}, {"to", e9 + ".old"}})});
    EXPECT_EQ(answer_for(renamed, 1)["ok"], nullptr);
    std::ifstream in(dir / "caf\xe9.txt.old");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "e9");
    EXPECT_TRUE(fs::exists(dir / "caf\xe8.txt"));
}

TEST(LocalFiles, ErrorTextsAndBlankPaths) {
    TempHome home;
    touch(home.home() / "in-home");
    fs::create_directories(home.root() / "exists");
    touch(home.root() / "file");
    const std::string exists = (home.root() / "exists").string();
    // Neither "no" nor "such" exists, so this also shows that making a folder does not create its
    // parents.
    const std::string missing_parent = (home.root() / "no" / "such").string();
    auto lines = stdio_exchange({
        request(1, "local_list", {{"path", ""}}),
        request(2, "list_local_dir", {{"path", " \t"}}),
        request(3, "list_local_dir", {{"path", missing_parent}}),
        request(4, "local_mkdir", {{"path", exists}}),
        request(5, "local_mkdir", {{"path", missing_parent}}),
        request(6, "local_list", {{"path", (home.root() / "file").string()}}),
        request(7, "local_rename", {{"from", missing_parent}, {"to", exists}}),
    });
    // The two listing commands treat blanks differently: this one takes the empty path literally
    // and fails, with nothing between "read_dir" and the colon, while the other lists the home
    // folder for a path of only white space.
    EXPECT_EQ(answer_for(lines, 1)["err"], "read_dir : No such file or directory (os error 2)");
    EXPECT_EQ(names(answer_for(lines, 2)["ok"]), (std::vector<std::string>{"in-home"}));
    EXPECT_EQ(answer_for(lines, 3)["err"], "read " + missing_parent + ": No such file or directory (os error 2)");
    EXPECT_EQ(answer_for(lines, 4)["err"], "mkdir " + exists + ": File exists (os error 17)");
    EXPECT_EQ(answer_for(lines, 5)["err"], "mkdir " + missing_parent + ": No such file or directory (os error 2)");
    EXPECT_EQ(answer_for(lines, 6)["err"], "read_dir " + (home.root() / "file").string() + ": Not a directory (os error 20)");
    // The error names the source path, not the destination.
    EXPECT_EQ(answer_for(lines, 7)["err"], "rename " + missing_parent + ": No such file or directory (os error 2)");
}

TEST(LocalFiles, RenameReplacesAFileButNotAFullFolder) {
    TempHome home;
    const fs::path r = home.root();
    touch(r / "a", "new");
    touch(r / "b", "old");
    fs::create_directories(r / "full" / "x");
    fs::create_directories(r / "src");
    auto lines = stdio_exchange({
        request(1, "local_rename", {{"from", (r / "a").string()}, {"to", (r / "b").string()}}),
        request(2, "local_rename", {{"from", (r / "src").string()}, {"to", (r / "full").string()}}),
    });
    EXPECT_EQ(answer_for(lines, 1)["ok"], nullptr);
    std::ifstream in(r / "b");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    // Only the presence of an error is checked, as systems may report a folder that is not empty
    // with either of two error codes. The source folder must still be there.
    EXPECT_TRUE(answer_for(lines, 2).contains("err"));
    EXPECT_TRUE(fs::exists(r / "src"));
}

TEST(LocalFiles, SaveTextFileWritesBytesAsGiven) {
    TempHome home;
    const fs::path f = home.root() / "t.txt";
    // The old text is 27 bytes and the new one 8, so a save that did not cut the file off would
    // leave a tail behind.
    touch(f, "something long that must go");
    auto lines = stdio_exchange({
        request(1, "save_text_file", {{"path", f.string()}, {"contents", "a\r\nb\n\xed\x95\x9c"}}),
        request(2, "save_text_file", {{"path", (home.root() / "none" / "x").string()}, {"contents", ""}}),
    });
    EXPECT_EQ(answer_for(lines, 1)["ok"], nullptr);
    // Opened as binary to compare exact bytes: the CRLF and the lone LF both stay as sent, and so
    // does the three-byte UTF-8 character.
    std::ifstream in(f, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\r\nb\n\xed\x95\x9c");
    EXPECT_EQ(answer_for(lines, 2)["err"],
              "write " + (home.root() / "none" / "x").string() + ": No such file or directory (os error 2)");
}

// Saved inline, on the thread that reads the requests: a FIFO's open would wait there for a reader
// and the host would answer nothing more.
TEST(LocalFiles, SaveTextFileRefusesWhatIsNotARegularFile) {
    TempHome home;
    const fs::path fifo = home.root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto lines = stdio_exchange({
        request(1, "save_text_file", {{"path", fifo.string()}, {"contents", "x"}}),
        request(2, "save_text_file", {{"path", "/dev/null"}, {"contents", "x"}}),
    });
    // Error 6 is what opening a FIFO for writing gives when it has no reader and the open may not
    // wait. The device below does open, so it takes a check of the file's type to refuse it.
    EXPECT_EQ(answer_for(lines, 1)["err"], "write " + fifo.string() + ": No such device or address (os error 6)");
    EXPECT_EQ(answer_for(lines, 2)["err"], "write /dev/null: not a regular file");
}

// The system calls end a path at its first NUL, so each of these would act on report.txt itself.
TEST(LocalFiles, PathsHoldingNulAreRefusedAndNothingChanges) {
    TempHome home;
    const fs::path r = home.root();
    const std::string report = (r / "report.txt").string();
    // The explicit length makes this one NUL character; the literal alone would give an empty
    // string.
    const std::string nul("\0", 1);
    touch(r / "report.txt", "kept");
    touch(r / "draft", "draft");
    struct Case {
        const char* command;
        Json args;
        const char* key;
    };
    // Each case puts the NUL in one path argument, and the key is the name the error must give.
    // Rename appears twice, once for each end. The folder and move cases use names that do not
    // exist yet, so a path cut short would leave something to find.
    const Case cases[] = {
        {"save_text_file", {{"path", report + nul + ".autosave"}, {"contents", "lost"}}, "path"},
        {"local_rename", {{"from", (r / "draft").string()}, {"to", report + nul + " (copy)"}}, "to"},
        {"local_rename", {{"from", report + nul + "x"}, {"to", (r / "moved").string()}}, "from"},
        {"local_trash", {{"path", report + nul}}, "path"},
        {"local_mkdir", {{"path", (r / "made").string() + nul + "x"}}, "path"},
        {"local_list", {{"path", r.string() + nul + "x"}}, "path"},
        {"list_local_dir", {{"path", r.string() + nul + "x"}}, "path"},
        {"local_reveal", {{"path", report + nul}}, "path"},
        {"export_bundle", {{"path", report + nul + ".bundle"}, {"password", "pw"}, {"includeKeys", false}}, "path"},
        {"import_bundle", {{"path", report + nul + ".bundle"}, {"password", "pw"}}, "path"},
    };
    std::vector<Json> requests;
    // Ids start at 1, so case 0 is answered under id 1. All cases go through one exchange, and the
    // disk is checked once after them.
    for (std::size_t i = 0; i < std::size(cases); ++i) requests.push_back(request(int(i) + 1, cases[i].command, cases[i].args));
    auto lines = stdio_exchange(requests);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].command);
        EXPECT_EQ(answer_for(lines, int(i) + 1)["err"], std::string("invalid args `") + cases[i].key + "` for command `" +
                                                            cases[i].command + "`: a path may not hold a NUL character");
    }
    // The first save and the rename from "draft" would each have replaced this text if their paths
    // had been cut at the NUL.
    std::ifstream in(r / "report.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
    EXPECT_TRUE(fs::exists(r / "draft"));
    EXPECT_FALSE(fs::exists(r / "moved"));
    EXPECT_FALSE(fs::exists(r / "made"));
}

TEST(LocalFiles, HomeAndSpecialFolders) {
    TempHome home;
    fs::create_directories(home.home() / "Desktop");
    fs::create_directories(home.config_home());
    // Only the download folder is configured, after a comment line that must be skipped. The
    // desktop falls back to the existing folder in the home. "Fetched" is never created, yet it is
    // still reported, with $HOME filled in.
    std::ofstream(home.config_home() / "user-dirs.dirs") << "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
    auto lines = stdio_exchange({request(1, "local_home_dir"), request(2, "local_home"), request(3, "local_special_dirs"),
                                 request(4, "local_drives")});
    EXPECT_EQ(answer_for(lines, 1)["ok"], home.home().string());
    EXPECT_EQ(answer_for(lines, 2)["ok"], home.home().string());
    Json special = answer_for(lines, 3)["ok"];
    // The shell depends on the environment of the test run and has a test of its own. The rest is
    // compared as text, which covers the order of the keys too.
    special.erase("shell");
    EXPECT_EQ(special.dump(), Json({{"home", home.home().string()},
                                    {"desktop", (home.home() / "Desktop").string()},
                                    {"downloads", (home.home() / "Fetched").string()}})
                                  .dump());
    // Only the first entry is fixed; any others depend on what the machine has mounted.
    EXPECT_EQ(answer_for(lines, 4)["ok"][0], "/");
}

// With no configuration and no Desktop folder, both entries are null while the home is still
// given.
TEST(LocalFiles, SpecialFolderMissingIsNull) {
    TempHome home;
    auto lines = stdio_exchange({request(1, "local_special_dirs")});
    const Json special = answer_for(lines, 1)["ok"];
    EXPECT_EQ(special["home"], home.home().string());
    EXPECT_EQ(special["desktop"], nullptr);
    EXPECT_EQ(special["downloads"], nullptr);
}

TEST(LocalFiles, SpecialFoldersNameTheShellANewLocalTabRuns) {
    TempHome home;
    const char* old = std::getenv("SHELL");
    // Copied into a string because setting the variable may invalidate the pointer from getenv.
    // The old value, or its absence, is restored below so that later tests see the environment
    // unchanged.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    std::vector<std::string> names;
    for (const char* shell : {"/usr/bin/fish", "/bin/zsh"}) {
        ::setenv("SHELL", shell, 1);
        auto lines = stdio_exchange({request(1, "local_special_dirs")});
        names.push_back(answer_for(lines, 1)["ok"]["shell"].get<std::string>());
    }
    if (saved) ::setenv("SHELL", saved->c_str(), 1);
    else ::unsetenv("SHELL");
    EXPECT_EQ(names, (std::vector<std::string>{"fish", "zsh"}));
}

// The mount table writes a space as the octal escape \040, which must be decoded. Another user's
// medium and the proc file system are left out, while a share under /mnt is kept. After the root
// the paths are sorted: /mnt/share comes before /run/media although the table has them the other
// way round.
TEST(LocalDrives, RootThenTheUsersOwnMounts) {
    const std::string table =
        "/dev/vda / ext4 rw 0 0\n"
        "/dev/sdb1 /media/ann/USB\\040Stick vfat rw 0 0\n"
        "/dev/sdc1 /run/media/ann/Backup ext4 rw 0 0\n"
        "/dev/sdd1 /media/bob/Other vfat rw 0 0\n"
        "server:/x /mnt/share nfs rw 0 0\n"
        "proc /proc proc rw 0 0\n";
    EXPECT_EQ(app::drive_roots(table, "ann"),
              (std::vector<std::string>{"/", "/media/ann/USB Stick", "/mnt/share", "/run/media/ann/Backup"}));
}

}  // namespace
}  // namespace quorvane::test
