/*
 * Runs the scrollback file functions directly on a scratch folder and then looks at what is left
 * on disk. A pane's id becomes a file name: the snapshot goes to a .bin file, and a one-line .pos
 * record beside it ties it to a session, a position and perhaps an owner. The tests cover writing
 * and reading both, clearing out files no longer wanted, and above all failure: a refused or
 * failed save must leave earlier files as they were and no temporary behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>


#include "scrollback/scrollback_files.h"
#include "support/files.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

using namespace scrollback;
using namespace std::chrono_literals;

// Sorted because a directory is listed in no particular order. Folders and temporary files are
// included, so comparing the whole list also catches leftovers.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ScrollbackFiles, IdsNameOnlyFilesInTheFolder) {
    TempDir dir;
    // 64 characters is the longest id accepted; the refused list below starts with 65.
    const std::string longest(64, 'a');
    for (std::string id : {std::string("pane-1_A"), longest}) {
        auto path = scrollback_path(dir.path(), id, "bin");
        ASSERT_TRUE(path) << id;
        EXPECT_EQ(*path, dir.path() / (id + ".bin"));
    }
    // The id goes into a path, so a dot or a slash is refused outright, which keeps "../x" from
    // leaving the folder. The é shows that letters outside ASCII don't count as letters here.
    for (std::string id : {std::string(65, 'a'), std::string(), std::string("a.b"), std::string("../x"),
                           std::string("a/b"), std::string("é"), std::string("a b")}) {
        auto path = scrollback_path(dir.path(), id, "bin");
        ASSERT_FALSE(path) << id;
        EXPECT_EQ(path.error(), "bad scrollback id");
    }
}

TEST(ScrollbackFiles, SnapshotsUpToTheLimitAreSaved) {
    TempDir dir;
    // Neither of these two folders exists yet: the first save has to create both.
    const auto folder = dir.path() / "data" / "scrollback";
    std::string limit(SCROLLBACK_MAX_BYTES, 'x');
    ASSERT_TRUE(write_scrollback_bin(folder, "a", limit));
    EXPECT_EQ(std::filesystem::file_size(folder / "a.bin"), SCROLLBACK_MAX_BYTES);
    // One byte over. The limit itself is still allowed, as the save above shows.
    auto too_large = write_scrollback_bin(folder, "a", limit + "y");
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error(), "scrollback too large");
    EXPECT_EQ(std::filesystem::file_size(folder / "a.bin"), SCROLLBACK_MAX_BYTES) << "a refused save touched the old one";
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"a.bin"}) << "a temporary file was left";
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits. The folder the save created is open to its owner alone,
    // since terminal output can hold private text.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ScrollbackFiles, AFailedSaveKeepsThePreviousSnapshot) {
    TempDir dir;
    ASSERT_TRUE(write_scrollback_bin(dir.path(), "a", "old"));
    std::filesystem::create_directory(dir.path() / "b.bin");  // the rename cannot replace a folder
    auto r = write_scrollback_bin(dir.path(), "b", "new");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Is a directory (os error 21)");
    // Here b.bin is still the folder, and no third name appears: the save removed its temporary
    // after the rename failed.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.bin", "b.bin"}));
    EXPECT_EQ(read_file(dir.path() / "a.bin"), "old");
}

TEST(ScrollbackFiles, LoadingAnswersTheTailFromACharacterBoundary) {
    TempDir dir;
    // 600,000 bytes of three-byte characters: the tail's cut falls inside one.
    std::string text;
    while (text.size() < 600'000) text += "\xed\x95\x9c";
    // 200,000 characters of three bytes make exactly 600,000, so the text ends on a whole
    // character and only the start of the tail can be cut.
    text.resize(600'000);
    write_file(dir.path() / "big.bin", text);
    auto tail = load_scrollback_tail(dir.path(), "big");
    // Two levels: the outer result says whether loading worked, the inner one whether there was a
    // snapshot. A missing file is a success without a value, a bad id is an error, as the last
    // lines of this test show.
    ASSERT_TRUE(tail && *tail);
    std::string whole_tail = text.substr(600'000 - SCROLLBACK_LOAD_BYTES);
    // What the loader dropped from the front to reach a character's first byte. A cut inside a
    // three-byte character leaves one or two bytes to skip.
    std::size_t skipped = whole_tail.size() - (*tail)->size();
    EXPECT_LE(skipped, 4u);
    EXPECT_EQ(**tail, whole_tail.substr(skipped));
    // 0xed is the first byte of the character. The cast matters where char is signed, as the byte
    // would otherwise be negative and never equal.
    EXPECT_EQ(static_cast<unsigned char>((**tail)[0]), 0xedu);

    write_file(dir.path() / "small.bin", "hello");
    EXPECT_EQ(load_scrollback_tail(dir.path(), "small").value(), "hello");
    EXPECT_EQ(load_scrollback_tail(dir.path(), "missing").value(), std::nullopt);
    EXPECT_EQ(load_scrollback_tail(dir.path(), "a.b").error(), "bad scrollback id");
}

TEST(ScrollbackFiles, PosRecordsRoundTrip) {
    TempDir dir;
    ASSERT_TRUE(write_scrollback_pos(dir.path(), "p", "s", 1234, std::string("k")));
    // Session, position and owner with one space between them and no line end.
    EXPECT_EQ(read_file(dir.path() / "p.pos"), "s 1234 k");
    EXPECT_EQ(pos_position_for_session(dir.path(), "p", "s"), 1234u);
    // A position counts only for the session it was saved with; for another session the answer is
    // none, not 1234. The owner lookup compares in the same exact way, down to the case.
    EXPECT_EQ(pos_position_for_session(dir.path(), "p", "other"), std::nullopt);
    EXPECT_EQ(pos_session_for_owner(dir.path(), "p", "k"), "s");
    EXPECT_EQ(pos_session_for_owner(dir.path(), "p", "K"), std::nullopt);

    ASSERT_TRUE(write_scrollback_pos(dir.path(), "p", "s", 7, std::nullopt));
    EXPECT_EQ(read_file(dir.path() / "p.pos"), "s 7");
    EXPECT_EQ(pos_session_for_owner(dir.path(), "p", "k"), std::nullopt);
    // An empty owner is stored as no owner, so the line doesn't end in a stray space.
    ASSERT_TRUE(write_scrollback_pos(dir.path(), "p", "s", 8, std::string()));
    EXPECT_EQ(read_file(dir.path() / "p.pos"), "s 8");
    EXPECT_EQ(pos_position_for_session(dir.path(), "none", "s"), std::nullopt);
}

TEST(ScrollbackFiles, ValuesAPosLineCannotCarryAreRefused) {
    TempDir dir;
    struct Case {
        const char* session;
        std::optional<std::string> owner;
        const char* error;
    };
    // The record is split at spaces and trimmed at its ends, so these values would read back as
    // something else: owner "k 2" would return as k, and "k\n" would lose its line end.
    const Case cases[] = {
        {"a b", std::nullopt, "bad scrollback session"},
        {"", std::nullopt, "bad scrollback session"},
        {" s", std::nullopt, "bad scrollback session"},
        {"s", std::string("k 2"), "bad scrollback owner"},
        {"s", std::string("k\n"), "bad scrollback owner"},
        {"s", std::string(" k"), "bad scrollback owner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session);
        auto r = write_scrollback_pos(dir.path(), "p", c.session, 1, c.owner);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
    // The check comes before the write: a refusal doesn't even create the file.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "p.pos"));
    EXPECT_TRUE(check_pos_values("s\tt", std::string("k\tl"))) << "inner tabs read back unchanged";
}

TEST(ScrollbackFiles, PosTextParsing) {
    struct Case {
        const char* text;
        std::optional<PosRecord> want;
    };
    // The text is trimmed first, then split at each single space. "s  12" therefore has an empty
    // second field and gives no record, while a fourth field is ignored. A plus sign is allowed
    // before the digits, a minus isn't, and a position one above the 64-bit limit is refused, not
    // wrapped.
    const Case cases[] = {
        {"s 12", PosRecord{"s", 12, std::nullopt}},
        {"  s 12 k\r\n", PosRecord{"s", 12, "k"}},
        {"s +12 k extra", PosRecord{"s", 12, "k"}},
        {"s 18446744073709551615", PosRecord{"s", 18446744073709551615u, std::nullopt}},
        {"s 18446744073709551616", std::nullopt},
        {"s  12", std::nullopt},
        {"s +", std::nullopt},
        {"s x", std::nullopt},
        {"s -1", std::nullopt},
        {"s", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = parse_pos_record(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        // Both are empty here, so there are no members to compare.
        if (!got) continue;
        EXPECT_EQ(got->session, c.want->session);
        EXPECT_EQ(got->position, c.want->position);
        EXPECT_EQ(got->owner, c.want->owner);
    }
}

TEST(ScrollbackFiles, GcKeepsOnlyTheListedSnapshots) {
    TempDir dir;
    // Besides the listed pane's pair: an unlisted pair, an id that merely begins with a listed
    // one, a name with no id, and a foreign file. All of those go.
    for (const char* name : {"a.bin", "a.pos", "b.bin", "b.pos", "a.tmp-1234", "notes.txt", ".bin", "ab.bin"}) {
        write_file(dir.path() / name, "x");
    }
    std::filesystem::create_directory(dir.path() / "folder.bin");
    // A crashed save's leftover goes; a save still writing its temporary keeps it.
    std::filesystem::last_write_time(dir.path() / "a.tmp-1234", std::filesystem::file_time_type::clock::now() - 2min);
    // Just written, so it counts as a save under way and stays, although c isn't listed. The old
    // temporary goes although its pane is listed: for these files age decides, not the list.
    write_file(dir.path() / "c.bin.tmp-5678", "x");
    gc_scrollback_files(dir.path(), {"a"});
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.bin", "a.pos", "c.bin.tmp-5678", "folder.bin"}));
    std::filesystem::last_write_time(dir.path() / "c.bin.tmp-5678", std::filesystem::file_time_type::clock::now() - 61s);
    // An empty list means keep nothing. The temporary, now 61 seconds old, goes too; the folder
    // stays although its name ends in .bin.
    gc_scrollback_files(dir.path(), {});
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder.bin"});
    // A folder that doesn't exist yet is no error; an exception here would fail the test.
    gc_scrollback_files(dir.path() / "missing", {"a"});
}

TEST(ScrollbackFiles, DeleteRemovesBothFilesAndIgnoresFailures) {
    TempDir dir;
    write_file(dir.path() / "a.bin", "x");
    write_file(dir.path() / "a.pos", "s 1");
    write_file(dir.path() / "b.bin", "x");
    delete_scrollback_files(dir.path(), "a");
    // A bad id is ignored without an error, and not shortened to its last part: b.bin is still
    // there at the end.
    delete_scrollback_files(dir.path(), "../b");
    delete_scrollback_files(dir.path(), "missing");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"b.bin"});
}

}  // namespace
}  // namespace quorvane::test
