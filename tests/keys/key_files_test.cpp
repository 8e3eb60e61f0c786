// Private-key files: restricted to the user, safe names, and imports that never overwrite a key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "keys/key_files.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace quorvane::keys {
namespace {

using test::mode_of;
using test::read_file;
namespace fs = std::filesystem;

// The helper picks the mode from what the path is: 0700 for a folder, whose owner needs the
// execute bit to reach the files in it, and 0600 for a file.
TEST(KeyFiles, RestrictGivesFoldersAndFilesToTheUserAlone) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "keys");
    std::ofstream(dir.path() / "keys" / "k") << "x";
    // Both start at 0777, so the modes expected below can only come from the calls under test and
    // not from the umask.
    fs::permissions(dir.path() / "keys", fs::perms::all);
    fs::permissions(dir.path() / "keys" / "k", fs::perms::all);
    ASSERT_TRUE(restrict_key_file(dir.path() / "keys"));
    ASSERT_TRUE(restrict_key_file(dir.path() / "keys" / "k"));
    EXPECT_EQ(mode_of(dir.path() / "keys"), 0700u);
    EXPECT_EQ(mode_of(dir.path() / "keys" / "k"), 0600u);

    fs::create_symlink(dir.path() / "keys" / "k", dir.path() / "link");
    // The file stands at 0600 from the call above, so it is opened up again: otherwise a call that
    // followed the link would leave the same mode and go unnoticed.
    fs::permissions(dir.path() / "keys" / "k", fs::perms::all);
    auto refused = restrict_key_file(dir.path() / "link");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "could not restrict " + (dir.path() / "link").string() +
                                   ": Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(mode_of(dir.path() / "keys" / "k"), 0777u) << "the link's target is untouched";
}

TEST(KeyFiles, SafeNames) {
    struct Case {
        std::string name;
        bool safe;
    };
    // Only the whole names "." and ".." are refused, so "..x" passes. Backslash and colon are
    // refused although Linux allows them in names. Control characters are judged as characters,
    // not bytes: U+00A0 passes while U+0085 is refused, though both begin with 0xC2. The name with
    // a NUL needs its explicit length of 3, or the string would end at "a", a safe name.
    const Case cases[] = {
        {"id_ed25519", true},
        {"id_ed25519.2", true},
        {"..x", true},
        {"k\xc3\xa9y", true},
        {"\xc2\xa0", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"C:x", false},
        {std::string("a\0b", 3), false},
        {"a\nb", false},
        {"a\x7f", false},
        {"a\xc2\x85", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_safe_key_file_name(c.name), c.safe);
    }
}

TEST(KeyFiles, StoreTakesTheNextFreeNameAndReusesEqualContent) {
    test::TempDir dir;
    const auto folder = dir.path();
    // Made before the umask is cleared and without a mode of its own, so the 0600 expected of it
    // at the end must come from the store call that reuses it.
    std::ofstream(folder / "id") << "OLD";
    ::umask(0);  // the file's mode must not depend on the creator's umask
    EXPECT_EQ(store_key_file(folder, "id", "NEW"), "id.2");
    EXPECT_EQ(store_key_file(folder, "id", "OLD"), "id");
    EXPECT_EQ(store_key_file(folder, "id", "NEW"), "id.2");
    // "id" holds OLD and "id.2" holds NEW, so neither can be reused and the count goes on to 3.
    EXPECT_EQ(store_key_file(folder, "id", "THIRD"), "id.3");
    ::umask(022);
    EXPECT_EQ(read_file(folder / "id"), "OLD");
    EXPECT_EQ(read_file(folder / "id.2"), "NEW");
    EXPECT_EQ(read_file(folder / "id.3"), "THIRD");
    EXPECT_EQ(mode_of(folder / "id.2"), 0600u);
    EXPECT_EQ(mode_of(folder / "id.3"), 0600u);
    EXPECT_EQ(mode_of(folder / "id"), 0600u) << "a reused file is restricted too";
}

TEST(KeyFiles, StoreNeverWritesThroughALinkOrIntoAFifo) {
    test::TempDir dir;
    const auto folder = dir.path() / "keys";
    fs::create_directory(folder);
    std::ofstream(dir.path() / "target") << "KEEP";
    fs::create_symlink(dir.path() / "target", folder / "a");
    // This link dangles: a create that followed it would make "nowhere", which the last check
    // would find.
    fs::create_symlink(dir.path() / "nowhere", folder / "b");
    // Opening a FIFO with nobody at its other end normally blocks, so a store that opened it
    // plainly would hang here instead of failing.
    ASSERT_EQ(::mkfifo((folder / "c").c_str(), 0600), 0);
    EXPECT_EQ(store_key_file(folder, "a", "KEEP"), "a.2") << "even with the same bytes behind it";
    EXPECT_EQ(store_key_file(folder, "b", "X"), "b.2");
    EXPECT_EQ(store_key_file(folder, "c", "X"), "c.2");
    EXPECT_EQ(read_file(dir.path() / "target"), "KEEP");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST(KeyFiles, AFailedWriteLeavesNoFile) {
    test::TempDir dir;
    {
        // Four bytes against a limit of two: a write can put down the first two before it fails,
        // and the check after the block shows that no such partial key stays under the name.
        test::FileSizeLimit limit(2);
        auto stored = store_key_file(dir.path(), "id", "XXXX");
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error(), "write key " + (dir.path() / "id").string() + ": File too large (os error 27)");
    }
    EXPECT_FALSE(fs::exists(dir.path() / "id"));
    // The folder is not created on demand, and the error names the whole file path rather than the
    // folder.
    auto missing = store_key_file(dir.path() / "missing", "id", "X");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "write key " + (dir.path() / "missing" / "id").string() + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quorvane::keys
