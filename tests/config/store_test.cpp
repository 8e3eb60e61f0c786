// servers.toml on disk, in a fake HOME: first start, migration, folder repair, damaged files,
// failed writes and the lock shared with a second instance.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/store.h"
#include "config/toml_form.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_home.h"
#include "util/atomic_file.h"

namespace quorvane::config {
namespace {

using test::read_file;
using test::write_file;
namespace fs = std::filesystem;
using util::set_write_chunk_for_tests;

// The names in `folder` that are temporary files of an atomic write.
std::vector<std::string> temporaries(const fs::path& folder) {
    // Failure tests use this to show that a write cleaned up after itself. The marker comes from
    // the writer's own header, so the two can't drift apart.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        if (name.find(util::atomic_temporary_marker) != std::string::npos) names.push_back(name);
    }
    return names;
}

// A failed step's text names the temporary file beside `target`, whose last part is random.
void expect_step_error(const std::string& error, const std::string& step, const fs::path& target,
                       const std::string& why) {
    // The random part can't be compared, so the fixed start, the fixed end and the total length
    // are checked. The 8 is the length of the random part, the 2 that of ": " before the reason.
    const auto start = step + " " + target.string() + ".tmp-";
    EXPECT_TRUE(error.starts_with(start) && error.ends_with(": " + why) &&
                error.size() == start.size() + 8 + 2 + why.size())
        << error;
}

class Store : public ::testing::Test {
protected:
    test::TempHome home;
    fs::path folder = home.config_home() / "Quorvane";
    fs::path file = folder / "servers.toml";

    // If the fake home had no effect, the tests would work on the real servers.toml of whoever
    // runs them. A failed ASSERT in SetUp keeps gtest from running the test body.
    void SetUp() override { ASSERT_EQ(store_file_path(), file); }
    // The replaced write function is state outside the fixture. It is reset here because a failed
    // ASSERT leaves a test early and would otherwise hand it on to the next one.
    void TearDown() override { set_write_chunk_for_tests(nullptr); }
};

TEST_F(Store, FirstStartReadsTheDefaultAndWritesNothing) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(data_dir(), folder);
    EXPECT_EQ(read_store(), default_config());
    EXPECT_EQ(load_store(), default_config());
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Store, OldVersionIsMigratedAndSaved) {
    // An empty file, which has no version at all, is treated like version 1 or 0 and not like a
    // first start: it is migrated and written.
    for (const char* old : {"", "version = 1\n[settings]\npasteWarnMultiline = false\n", "version = 0\n"}) {
        SCOPED_TRACE(old);
        write_file(file, old);
        auto c = load_store();
        ASSERT_TRUE(c) << c.error();
        EXPECT_EQ(c->version, 2u);
        EXPECT_TRUE(c->settings.pasteWarnMultiline);
        // Read back through the parser, the file must equal the answered document, so nothing was
        // changed in memory only.
        auto on_disk = read_store_toml(read_file(file));
        ASSERT_TRUE(on_disk);
        EXPECT_EQ(*on_disk, *c);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(Store, NewerVersionIsNeitherLoweredNorRewritten) {
    // The whole text is compared, comment included, so even a rewrite that kept each value would
    // most likely show.
    const std::string text = "version = 3\n# the user's comment\n";
    write_file(file, text);
    auto c = load_store();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->version, 3u);
    EXPECT_EQ(read_file(file), text);
}

TEST_F(Store, ServerFoldersMissingFromTheListAreAdded) {
    // Work is named by two servers and added once, blank and missing folders add nothing, and Home
    // is already listed. " Work" differs from Work by its leading space and becomes a folder of
    // its own. New folders follow the listed ones in the order of the servers.
    write_file(file,
               "version = 2\n[[folders]]\nname = 'Home'\n"
               "[[servers]]\nname = 'a'\nfolder = 'Work'\n[[servers]]\nname = 'b'\nfolder = 'Work'\n"
               "[[servers]]\nname = 'c'\nfolder = '  '\n[[servers]]\nname = 'd'\nfolder = 'Home'\n"
               "[[servers]]\nname = 'e'\nfolder = ' Work'\n[[servers]]\nname = 'f'\n");
    auto c = load_store();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->folders, (std::vector<Folder>{{"Home"}, {"Work"}, {" Work"}}));
    EXPECT_EQ(read_store()->folders, c->folders);
}

TEST_F(Store, UnreadableFilesAreReportedAndNeverReplaced) {
    const std::string path = file.string();
    struct Case {
        const char* name;
        std::string text;
        std::string error_start;
    };
    // In the second case "folders = " is 10 characters long, so the value starts at column 11, and
    // the three carets cover 'x' with its quotes.
    const Case cases[] = {
        {"not UTF-8", "version = 2\ntheme = \"\xff\"\n", "read " + path + ": stream did not contain valid UTF-8"},
        {"bad value", "version = 2\nfolders = 'x'\n",
         "parse " + path + ": TOML parse error at line 2, column 11\n  |\n2 | folders = 'x'\n  |           ^^^\n"
                           "invalid type: string \"x\", expected a sequence\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file, c.text);
        // Both ways in must report the same error. load_store matters more, as it is the one that
        // may write.
        for (auto r : {read_store(), load_store()}) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.error_start);
        }
        EXPECT_EQ(read_file(file), c.text);
    }
}

TEST_F(Store, OnlyAMissingFileIsAFirstStart) {
    // A metadata error that is not "no such file" must not let the next save start from empty.
    fs::create_symlink("servers.toml", file);
    // The link points to its own name, so following it can never end and the system reports ELOOP,
    // number 40 on Linux. The entry exists, which is what sets it apart from a missing file.
    auto r = load_store();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "read " + file.string() + ": Too many levels of symbolic links (os error 40)");
    EXPECT_TRUE(fs::is_symlink(file));
}

// Stands in for the system's write. The first call really writes half, so the caller must go on
// with the rest; the second fails as a full disk would. The flag is then cleared, ready for
// another use.
long write_half_then_fail(int fd, const void* data, unsigned long size) {
    static bool wrote = false;
    if (!wrote) {
        wrote = true;
        return ::write(fd, data, size / 2);
    }
    wrote = false;
    errno = ENOSPC;
    return -1;
}

// A result of zero is no error to the system, yet makes no progress. A writer that simply tried
// again would never finish, so it must give up with an error.
long write_nothing(int, const void*, unsigned long) { return 0; }

TEST_F(Store, WriteThatFailsPartWayLeavesTheFileAsItWas) {
    Config before = default_config();
    before.folders = {{"kept"}};
    ASSERT_TRUE(write_store(before));
    const std::string text = read_file(file);

    Config after = before;
    after.folders = {{"lost"}};
    set_write_chunk_for_tests(write_half_then_fail);
    auto r = write_store(after);
    ASSERT_FALSE(r);
    expect_step_error(r.error(), "write", file, "No space left on device (os error 28)");
    EXPECT_EQ(read_file(file), text);
    // The part written would hold disk space that a full disk needs back.
    EXPECT_TRUE(temporaries(folder).empty());

    set_write_chunk_for_tests(write_nothing);
    r = write_store(after);
    ASSERT_FALSE(r);
    expect_step_error(r.error(), "write", file, "failed to write whole buffer");
    EXPECT_EQ(read_file(file), text);
    EXPECT_TRUE(temporaries(folder).empty());

    set_write_chunk_for_tests(nullptr);
    {
        // Here the system itself refuses: 100 bytes against a limit of 10, with the ordinary write
        // function back in place. The inner block keeps the limit from reaching the writes that
        // follow.
        test::FileSizeLimit limit(10);
        r = atomic_write(folder / "known_hosts", std::string(100, 'k'));
    }
    ASSERT_FALSE(r);
    expect_step_error(r.error(), "write", folder / "known_hosts", "File too large (os error 27)");
    EXPECT_TRUE(temporaries(folder).empty());

    set_write_chunk_for_tests(nullptr);
    // The same document that failed before is now stored, so the earlier failures have left
    // nothing that blocks a later write.
    ASSERT_TRUE(write_store(after));
    EXPECT_EQ(read_store(), after);
}

TEST_F(Store, DocumentThatCannotBeWrittenIsRefusedWhole) {
    ASSERT_TRUE(write_store(default_config()));
    const std::string text = read_file(file);
    Config c = default_config();
    Snippet s;
    s.name = "n";
    s.body = "b";
    // TOML has no null, so this schedule can't be expressed. The save must fail with "serialize"
    // and keep the old file, not store the document with the key left out.
    s.schedule = Json::parse(R"({"x":null})");
    c.snippets = {s};
    auto r = write_store(c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("serialize: ", 0), 0u) << r.error();
    EXPECT_EQ(read_file(file), text);
}

TEST_F(Store, FailedRenameLeavesNoTemporaryFile) {
    // A folder stands where the file should go, so the temporary file is written without trouble
    // and only the rename fails. The entry inside it shows at the end that the folder was not
    // removed to make room.
    fs::create_directories(file / "occupied");
    auto r = write_store(default_config());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "replace " + file.string() + ": Is a directory (os error 21)");
    EXPECT_TRUE(temporaries(folder).empty());
    EXPECT_TRUE(fs::exists(file / "occupied"));
}

TEST_F(Store, AtomicWriteLeavesNoTemporaryFile) {
    ASSERT_TRUE(atomic_write(folder / "known_hosts", "a"));
    // The second write replaces an existing file, the first creates it; neither may leave its
    // temporary file behind.
    ASSERT_TRUE(atomic_write(folder / "known_hosts", "b"));
    EXPECT_EQ(read_file(folder / "known_hosts"), "b");
    EXPECT_TRUE(temporaries(folder).empty());
}

// Two instances started with "--multi" share servers.toml: a second process must wait.
TEST_F(Store, LockKeepsOutAnotherProcess) {
    auto other_process_can_lock = [&] {
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child opens the folder itself because flock belongs to the open file: through a
            // descriptor inherited from the parent it would share the parent's lock. LOCK_NB makes
            // it fail at once instead of waiting for a parent that is waiting for it.
            int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // _exit ends the child without running the rest of the test program or its cleanup. A
            // lock it obtained goes with it.
            _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    {
        StoreLock lock;
        EXPECT_FALSE(other_process_can_lock());
    }
    // Once the StoreLock is gone the same attempt must succeed, which also shows that the refusal
    // before came from the lock.
    EXPECT_TRUE(other_process_can_lock());
}

// As another user, so that permissions count even when tests run as root: a data folder that
// may be written but not opened cannot be locked, and the save must fail rather than run unlocked.
TEST_F(Store, ASaveThatCannotTakeTheFolderLockFails) {
    if (::geteuid() != 0) GTEST_SKIP() << "becoming the user nobody needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // A failed check in the child would not reach the parent's gtest, so the child sends its
    // results back as text. Its exit code tells only whether the setup worked: 2 for changing the
    // user, 3 for changing the mode.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        // The tree was made by root, so it is handed over while the child still has the right to
        // do so. The iteration leaves out the root folder itself, which gets its own call.
        for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
            (void)::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
        }
        (void)::chown(home.root().c_str(), nobody->pw_uid, nobody->pw_gid);
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) _exit(2);
        // Mode 0300 allows creating files in the folder but not opening it for reading, which the
        // lock needs. The write alone would succeed, so an error can only come from the lock.
        if (::chmod(folder.c_str(), 0300) != 0) _exit(3);
        std::string outcome;
        {
            // The constructor gives no sign of failure here; it is write_store, called while this
            // object lives, that has to report it.
            StoreLock lock;
            auto written = write_store(default_config());
            outcome = written ? "written" : written.error();
        }
        // A lock that is taken again, and works, leaves no failure behind for the next holder.
        ::chmod(folder.c_str(), 0700);
        {
            StoreLock lock;
            outcome += write_store(default_config()) ? "|written" : "|failed";
        }
        (void)!::write(report[1], outcome.data(), outcome.size());
        _exit(0);
    }
    ::close(report[1]);
    std::string outcome;
    char buffer[512];
    // The loop ends when no process holds the writing end any more. That is why the parent closes
    // its own copy first; otherwise read would wait forever.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, std::size_t(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(outcome, "lock " + folder.string() + ": Permission denied (os error 13)|written");
}

}  // namespace
}  // namespace quorvane::config
