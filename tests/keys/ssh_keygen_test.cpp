// Key generation with the system's ssh-keygen in a fake HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "keys/ssh_keygen.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace quorvane::keys {
namespace {

using test::read_file;
namespace fs = std::filesystem;

// An ssh-keygen first on PATH that notes the arguments and environment it was started with, which
// anyone on the machine can read from /proc while it runs, then runs the real one.
class KeygenRecorder {
public:
    // The PATH is saved before it is changed, because the destructor puts it back and the script's
    // folder goes in front of it.
    KeygenRecorder() : old_path_(std::getenv("PATH")) {
        const auto script = dir_.path() / "ssh-keygen";
        // Each argument goes on a line of its own, so a test can look for a whole one such as
        // "ed25519". The real program is started by its full path, since a search of PATH would
        // find this script again. The temporary stream closes here, before anything runs the file.
        std::ofstream(script) << "#!/bin/sh\n"
                              << "printf '%s\\n' \"$@\" > '" << (dir_.path() / "args").string() << "'\n"
                              << "env > '" << (dir_.path() / "env").string() << "'\n"
                              << "exec /usr/bin/ssh-keygen \"$@\"\n";
        fs::permissions(script, fs::perms::owner_all);
        ::setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
    }
    // The destructor's body runs before the members are destroyed, so PATH stops naming the folder
    // before dir_ goes away.
    ~KeygenRecorder() { ::setenv("PATH", old_path_.c_str(), 1); }
    // A copy would restore PATH a second time, perhaps after something else had changed it.
    KeygenRecorder(const KeygenRecorder&) = delete;
    KeygenRecorder& operator=(const KeygenRecorder&) = delete;

    // Meaningful only after a run, and each run overwrites the notes of the one before.
    std::string args() const { return read_file(dir_.path() / "args"); }
    std::string env() const { return read_file(dir_.path() / "env"); }

private:
    test::TempDir dir_;
    std::string old_path_;
};

TEST(SshKeygen, NamesAreSanitised) {
    struct Case {
        std::string name;
        std::string want;
    };
    // Letters and numbers of any script, "-" and "_" stay, and every other character becomes one
    // "_". The count is by character and not by byte: the four-byte symbol, the tab and the tilde
    // in the last case give three. An empty name falls back to the default.
    const Case cases[] = {
        {"", "quorvane_ed25519"},
        {" ", "_"},
        {"web 01.prod", "web_01_prod"},
        {"a/b:c", "a_b_c"},
        {"Z\xc3\xbcrich-1", "Z\xc3\xbcrich-1"},
        {"x\xc2\xb2", "x\xc2\xb2"},
        {"__k", "__k"},
        {"..\\x", "___x"},
        {"\xe2\x85\xa0\xd9\xa3", "\xe2\x85\xa0\xd9\xa3"},  // Ⅰ (Nl) and ٣ (Nd)
        {"\xf0\x9f\x94\x91\t~", "___"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitize_key_name(c.name), c.want);
    }
}

TEST(SshKeygen, MakesAPassphraseProtectedKeyWithoutShowingThePassphrase) {
    test::TempHome home;
    const std::string passphrase = "p w-7c1e";
    // Declared outside the block so that the key outlives the recorder, whose end restores PATH
    // before the checks below. It starts as an error until the run replaces it.
    std::expected<GeneratedKey, std::string> key = std::unexpected(std::string("not run"));
    {
        KeygenRecorder recorder;
        key = ssh_keygen_run("web 01.prod", "work laptop", passphrase);
        ASSERT_TRUE(key) << key.error();
        // Without this check the next two would pass even if the recorder had been bypassed, since
        // empty notes hold no passphrase either.
        EXPECT_NE(recorder.args().find("ed25519\n"), std::string::npos) << "the recorder never ran";
        EXPECT_EQ(recorder.args().find(passphrase), std::string::npos);
        EXPECT_EQ(recorder.env().find(passphrase), std::string::npos);
    }

    const auto path = home.home() / ".ssh" / "web_01_prod";
    EXPECT_EQ(key->private_path, path.string());
    EXPECT_TRUE(key->public_key.starts_with("ssh-ed25519 "));
    EXPECT_TRUE(key->public_key.ends_with(" work laptop"));
    struct stat st {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // With -y the public key is worked out from the private file, which takes the right
    // passphrase. Success here and failure with an empty one together prove that the key is
    // protected by exactly this text.
    auto opened = test::run_program({"/usr/bin/ssh-keygen", "-y", "-P", passphrase, "-f", path.string()}, "");
    ASSERT_EQ(opened.exit_code, 0) << opened.err;
    EXPECT_TRUE(key->public_key.starts_with(std::string(test::split_lines(opened.out).at(0))));
    auto without = test::run_program({"/usr/bin/ssh-keygen", "-y", "-P", "", "-f", path.string()}, "");
    EXPECT_NE(without.exit_code, 0) << "the key must need its passphrase";

    // The same name again must not overwrite the first key, so the new one gets the suffix _2. Its
    // empty passphrase means no protection, so it opens with an empty -P.
    auto second = ssh_keygen_run("web 01.prod", "", "");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->private_path, (home.home() / ".ssh" / "web_01_prod_2").string());
    auto unprotected = test::run_program({"/usr/bin/ssh-keygen", "-y", "-P", "", "-f", second->private_path}, "");
    EXPECT_EQ(unprotected.exit_code, 0) << unprotected.err;
}

TEST(SshKeygen, PassesOverNamesEitherFileOfWhichExists) {
    test::TempHome home;
    const auto ssh = home.home() / ".ssh";
    fs::create_directories(ssh);
    // The public half alone is enough to make a name taken; otherwise generating the key would
    // replace that file.
    std::ofstream(ssh / "key.pub") << "x";
    auto first = ssh_keygen_run("key", "", "");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->private_path, (ssh / "key_2").string());
    // Now "key" and "key_3" exist as private files and "key_2" comes from the first run, so the
    // search has to go on to "key_4".
    std::ofstream(ssh / "key_3") << "x";
    std::ofstream(ssh / "key") << "x";
    auto next = ssh_keygen_run("key", "", "");
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->private_path, (ssh / "key_4").string());
    EXPECT_EQ(read_file(ssh / "key"), "x");
}

TEST(SshKeygen, Failures) {
    test::TempHome home;
    const auto ssh = home.home() / ".ssh";
    for (const char* passphrase : {"a\nb", "a\rb"}) {
        auto refused = ssh_keygen_run("k", "", passphrase);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "passphrase must not contain line breaks");
    }
    // The length of 3 keeps the NUL and what follows it; a plain literal would pass just "a",
    // which is a valid passphrase.
    auto nul = ssh_keygen_run("k", "", std::string("a\0b", 3));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(), "passphrase must not contain NUL characters");
    // One byte over the limit of 1023.
    auto long_one = ssh_keygen_run("k", "", std::string(1024, 'p'));
    ASSERT_FALSE(long_one);
    EXPECT_EQ(long_one.error(), "passphrase is too long (at most 1023 bytes)");
    EXPECT_FALSE(fs::exists(ssh)) << "refused before anything is made";

    // This name passes the program's own checks but is longer than the 255 bytes that common Linux
    // file systems allow, so ssh-keygen itself fails. By then the folder has been made, unlike in
    // the refusals above.
    auto failed = ssh_keygen_run(std::string(300, 'n'), "", "");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("ssh-keygen failed: ", 0), 0u) << failed.error();
    EXPECT_TRUE(fs::is_directory(ssh));

    test::TempDir empty;
    const std::string old_path = std::getenv("PATH");
    ::setenv("PATH", empty.path().c_str(), 1);
    auto missing = ssh_keygen_run("k", "", "");
    ::setenv("PATH", old_path.c_str(), 1);
    // PATH is already restored at this point, because a failed ASSERT leaves the test at once and
    // would pass the empty folder on to later tests.
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "ssh-keygen not found: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quorvane::keys
