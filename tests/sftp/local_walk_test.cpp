// The local folder walk of a folder upload, on small trees made in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "sftp/local_walk.h"
#include "socket_file.h"
#include "support/temp_home.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;

// Keeps the order of the walk, which the tests below check.
std::vector<std::string> relative_paths(const std::vector<LocalWalkEntry>& entries) {
    std::vector<std::string> paths;
    for (const auto& e : entries) paths.push_back(e.relative_path);
    return paths;
}

// The temporary stream is closed at the end of the statement, so the file has its full size before
// a walk looks at it. The parent folder must already exist.
void write(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

TEST(LocalWalk, ListsRegularFilesOnlyWithPathsBelowTheRoot) {
    test::TempDir dir;
    const auto root = dir.path() / "root";
    fs::create_directories(root / "sub" / "deeper");
    // Folders without files must add no entries of their own.
    fs::create_directories(root / "empty" / "emptier");
    fs::create_directories(dir.path() / "outside");
    write(root / "a.txt", "aaa");
    write(root / ".hidden", "h");
    write(root / "sub" / "b.txt", "bb");
    write(root / "sub" / "deeper" / "c.txt", "");
    write(dir.path() / "outside" / "secret", "s");
    // Following either link would show: the first would list a.txt under a second name, the second
    // would bring in "secret" from outside the root.
    fs::create_symlink(root / "a.txt", root / "link-to-file");
    fs::create_symlink(dir.path() / "outside", root / "link-to-folder");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    // A socket is neither a folder nor a file, whatever its mode bits share with a folder's.
    test::SocketFile socket(root / "sock");

    auto walked = walk_local_tree(root);
    ASSERT_TRUE(walked) << walked.error();
    auto paths = relative_paths(*walked);
    // The root's own files first, then each subfolder whole.
    ASSERT_EQ(paths.size(), 4u);
    std::vector<std::string> own(paths.begin(), paths.begin() + 2);
    // The order of a directory listing is unspecified, so the root's two files are sorted before
    // comparing. The other two need no sorting, since each lies alone in its folder.
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, (std::vector<std::string>{".hidden", "a.txt"}));
    EXPECT_EQ(paths[2], "sub/b.txt");
    EXPECT_EQ(paths[3], "sub/deeper/c.txt");
    for (const auto& e : *walked) {
        if (e.relative_path == "sub/b.txt") {
            EXPECT_EQ(e.local_path, root / "sub" / "b.txt");
            EXPECT_EQ(e.size, 2u);
        }
    }
}

TEST(LocalWalk, TheSubfolderListedLastIsWalkedFirst) {
    test::TempDir dir;
    for (auto name : {"x", "y", "z"}) {
        fs::create_directories(dir.path() / name);
        write(dir.path() / name / "f", name);
    }
    // The expected order is taken from the file system itself, as it cannot be known in advance:
    // if the listing gives x, z, y, the walk must give y/f, z/f, x/f. This relies on an unchanged
    // folder being listed in the same order twice.
    std::vector<std::string> listed;
    for (const auto& e : fs::directory_iterator(dir.path())) listed.push_back(e.path().filename().string() + "/f");
    std::reverse(listed.begin(), listed.end());
    auto walked = walk_local_tree(dir.path());
    ASSERT_TRUE(walked) << walked.error();
    EXPECT_EQ(relative_paths(*walked), listed);
}

TEST(LocalWalk, AFolderThatCannotBeListedFailsTheWalk) {
    test::TempDir dir;
    write(dir.path() / "file", "x");
    struct Case {
        fs::path root;
        std::string error;
    };
    // One root exists but is a file, the other does not exist. The whole message is compared, so
    // the path and the system's error number are part of what callers can expect.
    const Case cases[] = {
        {dir.path() / "file", "read_dir " + (dir.path() / "file").string() + ": Not a directory (os error 20)"},
        {dir.path() / "missing", "read_dir " + (dir.path() / "missing").string() + ": No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        // Both cases share the assertions below, so the trace tells which root failed.
        SCOPED_TRACE(c.root);
        auto walked = walk_local_tree(c.root);
        ASSERT_FALSE(walked);
        EXPECT_EQ(walked.error(), c.error);
    }
}

// Turned into U+FFFD, caf\xe9 and caf\xe8 would both be sent as one name and one file lost.
TEST(LocalWalk, NamesThatAreNotUtf8KeepTheirBytesInBothPaths) {
    test::TempDir dir;
    // The byte 0xff never occurs in UTF-8, so the folder's name is invalid as well as the files'
    // names. A hex escape takes in every hex digit after it; in these literals a dot, a slash or
    // the end of the string stops it.
    fs::create_directories(dir.path() / "d\xff");
    write(dir.path() / "d\xff" / "caf\xe9.txt", "x");
    write(dir.path() / "d\xff" / "caf\xe8.txt", "y");
    auto walked = walk_local_tree(dir.path());
    ASSERT_TRUE(walked) << walked.error();
    // A set, because the order of the two files does not matter here. Had both names been turned
    // into the same text, the relative paths would no longer match the expected pairs.
    std::set<std::pair<std::string, std::string>> found;
    // native() gives the path's bytes as stored, without any conversion that could hide a change.
    for (const auto& f : *walked) found.emplace(f.local_path.native(), f.relative_path);
    const auto root = dir.path().native() + "/";
    EXPECT_EQ(found, (std::set<std::pair<std::string, std::string>>{{root + "d\xff/caf\xe8.txt", "d\xff/caf\xe8.txt"},
                                                                    {root + "d\xff/caf\xe9.txt", "d\xff/caf\xe9.txt"}}));
}

}  // namespace
}  // namespace quorvane::sftp
