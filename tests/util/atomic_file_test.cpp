#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_home.h"
#include "util/atomic_file.h"

namespace quorvane::util {
namespace {

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AtomicFile, ReplacesWholeWithTheGivenModeAndLeavesNoTemporary) {
    test::TempDir dir;
    const auto target = dir.path() / "servers.toml";
    std::ofstream(target) << "old contents that are longer";
    ASSERT_TRUE(write_file_atomically(target, "new", 0600));
    EXPECT_EQ(read_all(target), "new");
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, AFailedWriteLeavesTheTargetAsItWas) {
    test::TempDir dir;
    const auto target = dir.path() / "sub" / "file";
    auto r = write_file_atomically(target, "x", 0600);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().step, AtomicWriteFailure::Step::write);
    EXPECT_EQ(r.error().text, "No such file or directory (os error 2)");

    // A target that is a folder cannot be replaced: the rename fails and the temporary is gone.
    std::filesystem::create_directories(dir.path() / "folder" / "inside");
    auto over_folder = write_file_atomically(dir.path() / "folder", "x", 0600);
    ASSERT_FALSE(over_folder);
    EXPECT_EQ(step_text(over_folder.error()), "replace " + (dir.path() / "folder").string() + ": Is a directory (os error 21)");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder" / "inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // "folder" alone
}

}  // namespace
}  // namespace quorvane::util
