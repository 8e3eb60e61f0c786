// File names that are not UTF-8, through the commands as the page calls them (paths in the page's
// text, util/page_path.h), against a real sshd on this machine's own disk. Two names that differ
// only in such a byte must stay two files, both ways, and a listed entry must still address its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "sftp_rig.h"
#include "util/page_path.h"
#include "util/utf8.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Sends trees and single entries whose names hold bytes outside UTF-8 through the SFTP commands
// and compares the result with the disk. A path leaves a test through text_of, which turns its raw
// bytes into the page's text, and the NameBytes helpers pass that text on over one shared
// connection. The remote side is a folder on the same disk, so files_below and read_file can check
// it directly by raw bytes. The second test takes its paths from a listing instead of building
// them.
std::string text_of(const fs::path& p) { return util::page_path_text(p.native()); }

// Every file below `root` by its path below it, with its contents.
std::map<std::string, std::string> files_below(const fs::path& root) {
    std::map<std::string, std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Keys are native bytes, so two names that look alike as text stay two entries. Folders
        // count only through the files in them; an empty one leaves no trace here.
        if (e.is_regular_file()) found[fs::relative(e.path(), root).native()] = read_file(e.path());
    }
    return found;
}

class NameBytes : public ::testing::Test {
protected:
    command::Result upload(const std::string& local, const std::string& remote) {
        return rig.call(sftp_upload, {{"id", id}, {"local", local}, {"remote", remote}});
    }
    command::Result download(const std::string& remote, const std::string& local) {
        return rig.call(sftp_download, {{"id", id}, {"remote", remote}, {"local", local}});
    }
    command::Result list(const std::string& path) {
        return rig.call(sftp_list, {{"id", id}, {"path", path}});
    }
    command::Result rename(const std::string& from, const std::string& to) {
        return rig.call(sftp_rename, {{"id", id}, {"from", from}, {"to", to}});
    }
    command::Result remove(const std::string& path, bool is_dir) {
        return rig.call(sftp_remove, {{"id", id}, {"path", path}, {"isDir", is_dir}});
    }

    SftpRig rig;
    // Connecting needs a finished rig, so this member must stay below it. A failed connect reports
    // itself and leaves an empty id.
    std::string id = rig.connect();
    TempDir local_dir;
    TempDir remote_dir;
};

const std::map<std::string, std::string> tree_files = {
    {"caf\xe9.txt", "latin-1 e acute"},
    {"caf\xe8.txt", "latin-1 e grave"},
    {"caf\xc3\xa9.txt", "utf-8 e acute"},
    {"d\xff/caf\xe9.txt", "below a folder that is not UTF-8 either"},
};

TEST_F(NameBytes, AFolderWhoseNamesDifferInOneByteArrivesWholeBothWays) {
    const auto tree = local_dir.path() / "tree";
    for (const auto& [name, contents] : tree_files) {
        fs::create_directories((tree / name).parent_path());
        std::ofstream(tree / name, std::ios::binary) << contents;
    }
    const auto up = remote_dir.path() / "up\xe9";
    ASSERT_EQ(upload(text_of(tree), text_of(up)), Json(nullptr));
    // Comparing whole maps catches a lost file, an extra one, and two names merged into one.
    EXPECT_EQ(files_below(up), tree_files);

    const auto back = local_dir.path() / "back\xe9";
    ASSERT_EQ(download(text_of(up), text_of(back)), Json(nullptr));
    EXPECT_EQ(files_below(back), tree_files);

    std::multiset<std::string> shown;
    for (const auto& e : rig.fixture.recorder.events()) {
        if (e.event != "sftp-file-done") continue;
        EXPECT_EQ(e.payload["ok"], true) << e.payload.dump();
        shown.insert(e.payload["name"].get<std::string>());
    }
    // Shown to the user as text: each byte that is not UTF-8 is U+FFFD.
    const std::string lossy = "caf\xef\xbf\xbd.txt";
    // Each way sends three names that turn lossy (e9, e8, and e9 below the folder) and one that is
    // valid UTF-8, so both ways together give six and two. The event's name leaves out the folder.
    EXPECT_EQ(shown, (std::multiset<std::string>{lossy, lossy, lossy, lossy, lossy, lossy, "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"}));
}

TEST_F(NameBytes, EachListedEntryIsDownloadedRenamedAndRemovedByItsPath) {
    const auto folder = remote_dir.path() / "f\xfe";
    fs::create_directories(folder / "d\xe9");
    std::ofstream(folder / "caf\xe9.txt") << "e9";
    std::ofstream(folder / "caf\xe8.txt") << "e8";

    auto listed = list(text_of(folder));
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 3u);
    std::set<std::string> paths;
    for (const auto& entry : *listed) {
        const auto path = entry["path"].get<std::string>();
        const auto name = path.substr(path.rfind('/') + 1);
        // The name cut from the path is still page text; only its decoded form names the file on
        // disk.
        const auto bytes = *util::path_from_page(name);
        SCOPED_TRACE(bytes);
        paths.insert(path);
        // Both files show the same lossy name, so only the path can tell them apart.
        EXPECT_EQ(entry["name"], util::utf8_lossy(bytes));
        EXPECT_EQ(path, text_of(folder / bytes));
        if (entry["isDir"].get<bool>()) {
            EXPECT_EQ(remove(path, true), Json(nullptr));
            EXPECT_FALSE(fs::exists(folder / bytes));
            continue;
        }
        // The name is appended as page text, not as bytes, because the command decodes the whole
        // local path.
        ASSERT_EQ(download(path, text_of(local_dir.path()) + "/" + name), Json(nullptr));
        EXPECT_EQ(read_file(local_dir.path() / bytes), read_file(folder / bytes));

        ASSERT_EQ(rename(path, path + ".old"), Json(nullptr));
        EXPECT_FALSE(fs::exists(folder / bytes));
        ASSERT_TRUE(fs::exists(folder / (bytes + ".old")));
        EXPECT_EQ(remove(path + ".old", false), Json(nullptr));
        EXPECT_FALSE(fs::exists(folder / (bytes + ".old")));
    }
    EXPECT_EQ(paths.size(), 3u);
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace quorvane::sftp
