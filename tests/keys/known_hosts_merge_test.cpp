// Merging the host keys an import carries into known_hosts without losing or replacing a line.
#include <gtest/gtest.h>


#include "keys/known_hosts.h"
#include "keys/known_hosts_merge.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace quorvane::keys {
namespace {

using test::read_file;
using test::write_file;

TEST(KnownHostsMerge, KeepsLocalLinesAndAppendsNewKeys) {
    struct Case {
        const char* name;
        std::optional<std::string> local;
        std::string imported;
        std::string want;
    };
    // A line's key is the text before its first space, or the whole line without one. Imported
    // lines are trimmed and compared with the local keys only, not with each other, which is why
    // both "c:1:ed" lines go in. The untrimmed local "  d:1:ed Z" has an empty key, so the
    // imported "d:1:ed" counts as new. All comments share the key "#", so "# two" is dropped once
    // "# one" is there.
    const Case cases[] = {
        {"nothing new still rewrites", "a:22:ed F1\r\n\n  \nb:22:ed F2", "a:22:ed F1\n", "a:22:ed F1\nb:22:ed F2\n"},
        {"no file, nothing imported", std::nullopt, " \n\r\n", "\n"},
        {"no file", std::nullopt, "  a:22:ed F1  \r\nb:22:ed F2", "a:22:ed F1\nb:22:ed F2\n"},
        {"a local key wins over a different imported fingerprint", "a:22:ed F1\n", "a:22:ed F9\n", "a:22:ed F1\n"},
        {"a legacy line has another key", "a:22 F1\n", "a:22:ed F1\n", "a:22 F1\na:22:ed F1\n"},
        {"imported lines with one key are all appended", "", "c:1:ed X\nc:1:ed Y\n", "c:1:ed X\nc:1:ed Y\n"},
        {"a local line led by blanks keeps them; its key is empty", "  d:1:ed Z\n", " d:1:ed Z\n", "  d:1:ed Z\nd:1:ed Z\n"},
        {"whole line as key, comment key #", "solo\n# one\n", "solo\n# two\nsolo2\n", "solo\n# one\nsolo2\n"},
        {"a tab is no separator", "e:1:ed\tF\n", "e:1:ed\tF\n", "e:1:ed\tF\n"},
        {"a last carriage return without a line feed stays", std::nullopt, "f:1:ed F\r", "f:1:ed F\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        // No value means no file at all, while an empty string makes an empty file.
        if (c.local) write_file(known_hosts_path(), *c.local);
        auto merged = known_hosts_merge(c.imported);
        ASSERT_TRUE(merged) << merged.error();
        EXPECT_EQ(read_file(known_hosts_path()), c.want);
    }
}

TEST(KnownHostsMerge, AnExistingFileThatIsNotTextIsLeftAlone) {
    test::TempHome home;
    // The bytes 0xFF and 0xFE never occur in UTF-8. The good first line shows that the whole file
    // is refused, not just the bad line.
    const std::string local = "a:22:ed F1\n\xff\xfe\n";
    write_file(known_hosts_path(), local);
    auto merged = known_hosts_merge("b:22:ed F2\n");
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error(), "read " + known_hosts_path().string() + ": stream did not contain valid UTF-8");
    EXPECT_EQ(read_file(known_hosts_path()), local);
}

TEST(KnownHostsMerge, AnExistingFileThatCannotBeReadIsLeftAlone) {
    test::TempHome home;
    std::filesystem::create_directories(known_hosts_path());  // a folder where the file should be
    auto merged = known_hosts_merge("b:22:ed F2\n");
    ASSERT_FALSE(merged);
    // Only the start is compared, as the reason after it is left open here; finding the text at
    // position 0 makes this a prefix test.
    EXPECT_EQ(merged.error().rfind("read " + known_hosts_path().string() + ": ", 0), 0u) << merged.error();
    EXPECT_TRUE(std::filesystem::is_directory(known_hosts_path()));
}

}  // namespace
}  // namespace quorvane::keys
