// A remote file edited in place, against a real sshd whose internal-sftp works on this machine's
// disk: the default handler that "edits" the copy is a script of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <filesystem>
#include <algorithm>
#include <thread>

#include "sftp/detail/temporary_name.h"
#include "sftp/edit_in_place.h"
#include "sftp_rig.h"
#include "support/files.h"

namespace quorvane::sftp {
namespace {

using test::mode_of;
using test::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& done, std::chrono::seconds hang_guard = 15s) {
    for (auto end = std::chrono::steady_clock::now() + hang_guard; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
        if (done()) return true;
    }
    return done();
}

// The desktop's default handler for text files: a script that appends "x" to the file it opens,
// as an editor saving once.
void install_appending_editor(const test::TempHome& home) {
    const fs::path script = home.root() / "append-x";
    write_file(script, "#!/bin/sh\nprintf x >> \"$1\"\n");
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(home.data_home() / "applications");
    write_file(home.data_home() / "applications" / "append-x.desktop",
               "[Desktop Entry]\nType=Application\nName=Append\nExec=" + script.string() +
                   " %f\nMimeType=text/plain;application/octet-stream;\n");
    write_file(home.config_home() / "mimeapps.list",
               "[Default Applications]\ntext/plain=append-x.desktop\napplication/octet-stream=append-x.desktop\n");
}

TEST(TemporaryName, HiddenInTheTargetsFolderAndWithinAFileNamesLimit) {
    const std::string long_name(250, 'n');
    struct Case {
        std::string target;
        std::string want;
    };
    const Case cases[] = {
        {"/home/u/notes.txt", "/home/u/.notes.txt.0123abcd.qvpart"},
        {"/notes.txt", "/.notes.txt.0123abcd.qvpart"},
        {"notes.txt", ".notes.txt.0123abcd.qvpart"},
        {"/d/" + long_name, "/d/." + long_name.substr(0, 200) + ".0123abcd.qvpart"},
        // Cut before a character, not inside it: 199 bytes and a two-byte letter.
        {"/d/" + std::string(199, 'n') + "\xC3\xA9z", "/d/." + std::string(199, 'n') + ".0123abcd.qvpart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(detail::temporary_beside(c.target, "0123abcd"), c.want);
    }
}

class EditFixture : public ::testing::TestWithParam<const char*> {
protected:
    explicit EditFixture(Login login = Login::own_user) : rig(test::SshdOptions{.sftp_subsystem = GetParam()}, login) {}

    command::Result open(const std::string& connection, const std::string& path) {
        return rig.call(sftp_edit_open, {{"id", connection}, {"path", path}});
    }
    std::vector<Json> edit_events() {
        std::vector<Json> found;
        for (const auto& e : rig.fixture.recorder.events()) {
            if (e.event == "sftp-edit-uploaded" || e.event == "sftp-edit-error") found.push_back({{"event", e.event}, {"payload", e.payload}});
        }
        return found;
    }
    // Watches `copy` as the command would, with the connection only weakly held.
    void watch(const fs::path& copy, const std::string& remote) {
        auto held = rig.connections.get_sftp_connection(id);
        ASSERT_TRUE(held);
        std::weak_ptr<SftpConnection> weak = *held;
        EditCopy edit{copy.parent_path(), copy, remote, remote, std::nullopt, copy_write_time(copy)};
        boost::asio::co_spawn(rig.app.runtime.io(), sftp_edit_upload_back(rig.app, std::move(edit), weak), boost::asio::detached);
    }

    SftpRig rig;
    std::string id = rig.connect();
    test::TempDir remote_dir;
    fs::path edit_root = rig.home.runtime_dir() / "quorvane-edit";
    fs::path unsent_root = rig.home.data_home() / "Quorvane" / "unsent-edits";
};

class EditInPlace : public EditFixture {};

// A user held to the files' modes: root is not, so as root the sshd's own test user logs in.
class EditInPlaceHeldToModes : public EditFixture {
protected:
    EditInPlaceHeldToModes() : EditFixture(::geteuid() == 0 ? Login::test_user : Login::own_user) {}
};

TEST_P(EditInPlaceHeldToModes, AWritableFileInAFolderThatTakesNoNewFileIsSavedInPlace) {
    install_appending_editor(rig.home);
    fs::permissions(remote_dir.path(), fs::perms(0755));
    const auto folder = remote_dir.path() / "etc";
    fs::create_directories(folder);
    const auto remote = (folder / "app.conf").string();
    write_file(remote, "hello\n");
    fs::permissions(remote, fs::perms(0666));
    fs::permissions(folder, fs::perms(0555));
    auto copy = open(id, remote);
    ASSERT_TRUE(copy) << copy.error();
    const bool saved = wait_until([&] { return !edit_events().empty(); });
    fs::permissions(folder, fs::perms(0755));
    ASSERT_TRUE(saved);
    EXPECT_EQ(edit_events()[0], (Json{{"event", "sftp-edit-uploaded"},
                                      {"payload", {{"error", ""}, {"name", remote}, {"note", "written in place, not atomically: its folder takes no temporary file"}}}}));
    EXPECT_EQ(read_file(remote), "hello\nx");
    EXPECT_EQ(mode_of(remote), 0666u);
}

TEST_P(EditInPlace, ASaveInTheEditorReachesTheServerAndTheFolderGoesWithTheWindow) {
    install_appending_editor(rig.home);
    const auto remote = (remote_dir.path() / "notes.txt").string();
    write_file(remote, "hello\n");
    auto copy = open(id, remote);
    ASSERT_TRUE(copy) << copy.error();
    const fs::path local = copy->get<std::string>();
    EXPECT_EQ(local.filename(), "notes.txt");
    EXPECT_EQ(local.parent_path().parent_path(), edit_root);
    EXPECT_EQ(mode_of(edit_root), 0700u);
    EXPECT_EQ(mode_of(local.parent_path()), 0700u);
    EXPECT_EQ(mode_of(local), 0600u);

    ASSERT_TRUE(wait_until([&] { return read_file(remote) == "hello\nx"; })) << read_file(remote);
    ASSERT_TRUE(wait_until([&] { return !edit_events().empty(); }));
    EXPECT_EQ(edit_events()[0], (Json{{"event", "sftp-edit-uploaded"}, {"payload", {{"error", ""}, {"name", remote}}}}));
    EXPECT_FALSE(fs::exists(remote + ".qvpart"));

    // A name that could lead out of the edit's folder is not used for the copy.
    const auto odd = (remote_dir.path() / "a\\b.txt").string();
    write_file(odd, "odd");
    auto odd_copy = open(id, odd);
    ASSERT_TRUE(odd_copy) << odd_copy.error();
    EXPECT_EQ(fs::path(odd_copy->get<std::string>()).filename(), "file");
    ASSERT_TRUE(wait_until([&] { return read_file(odd) == "oddx"; }));

    // Everything the window saved is on the server: closing it ends the watchers, which clear up.
    rig.call(sftp_disconnect, {{"id", id}});
    EXPECT_TRUE(wait_until([&] { return fs::is_empty(edit_root); }));
}

TEST_P(EditInPlace, TwoSavesWithinTheSettleAreOneUploadOfTheSecond) {
    const auto remote = (remote_dir.path() / "config.yml").string();
    write_file(remote, "v0");
    fs::create_directories(edit_root / "one");
    const auto copy = edit_root / "one" / "config.yml";
    write_file(copy, "v0");
    watch(copy, remote);
    std::this_thread::sleep_for(300ms);
    write_file(copy, "v1");
    std::this_thread::sleep_for(100ms);
    write_file(copy, "v2");
    ASSERT_TRUE(wait_until([&] { return !edit_events().empty(); }));
    EXPECT_EQ(read_file(remote), "v2");
    // One watcher uploads one save after another: by the time a later save's upload is told, a
    // second upload of the first two would have been told before it.
    write_file(copy, "v3");
    ASSERT_TRUE(wait_until([&] { return edit_events().size() >= 2; }));
    EXPECT_EQ(read_file(remote), "v3");
    EXPECT_EQ(edit_events().size(), 2u) << Json(edit_events()).dump();
}

TEST_P(EditInPlace, TheServersFileKeepsItsModeAndAFileOfTheUsersNamedLikeATemporaryIsLeftAlone) {
    install_appending_editor(rig.home);
    for (const mode_t mode : {0600u, 0755u}) {
        SCOPED_TRACE(mode);
        const auto folder = remote_dir.path() / std::to_string(mode);
        fs::create_directories(folder);
        const auto remote = (folder / "notes.txt").string();
        write_file(remote, "hello\n");
        ::chmod(remote.c_str(), mode);
        write_file(remote + ".qvpart", "the user's own");
        auto copy = open(id, remote);
        ASSERT_TRUE(copy) << copy.error();
        ASSERT_TRUE(wait_until([&] { return read_file(remote) == "hello\nx"; })) << read_file(remote);
        EXPECT_EQ(mode_of(remote), mode);
        EXPECT_EQ(read_file(remote + ".qvpart"), "the user's own");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::ranges::sort(names);
        EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "notes.txt.qvpart"})) << "no temporary file is left";
    }
}

TEST_P(EditInPlace, AnEditOfALinkChangesTheFileItLeadsToAndTheLinkStays) {
    install_appending_editor(rig.home);
    fs::create_directories(remote_dir.path() / "dotfiles");
    const auto real = remote_dir.path() / "dotfiles" / "bashrc.txt";
    write_file(real, "alias ll='ls -l'\n");
    const auto link = remote_dir.path() / "bashrc.txt";
    fs::create_symlink("dotfiles/bashrc.txt", link);
    auto copy = open(id, link.string());
    ASSERT_TRUE(copy) << copy.error();
    ASSERT_TRUE(wait_until([&] { return read_file(real) == "alias ll='ls -l'\nx"; })) << read_file(real);
    ASSERT_TRUE(wait_until([&] { return !edit_events().empty(); }));
    EXPECT_EQ(edit_events()[0], (Json{{"event", "sftp-edit-uploaded"}, {"payload", {{"error", ""}, {"name", link.string()}}}}));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "dotfiles/bashrc.txt");
}

TEST_P(EditInPlace, AFailedSaveIsKeptPrivatelyInTheDataFolderUntilALaterOneIsSent) {
    fs::create_directories(remote_dir.path() / "gone");
    const auto remote = (remote_dir.path() / "gone" / "draft.md").string();
    fs::create_directories(edit_root / "two");
    const auto copy = edit_root / "two" / "draft.md";
    write_file(copy, "first");
    watch(copy, remote);
    // The remote folder is gone, so the upload of the save fails.
    fs::remove_all(remote_dir.path() / "gone");
    std::this_thread::sleep_for(100ms);
    write_file(copy, "the user's work");
    ASSERT_TRUE(wait_until([&] { return !edit_events().empty(); }));
    auto failed = edit_events()[0];
    EXPECT_EQ(failed["event"], "sftp-edit-error");
    EXPECT_EQ(failed["payload"]["name"], remote);
    EXPECT_TRUE(failed["payload"]["error"].get<std::string>().starts_with("create remote: " + remote + ": No such file")) << failed.dump();
    const auto kept = unsent_root / "two" / "draft.md";
    EXPECT_EQ(failed["payload"]["kept"], kept.string());
    EXPECT_EQ(read_file(kept), "the user's work");
    EXPECT_EQ(mode_of(unsent_root), 0700u);
    EXPECT_EQ(mode_of(kept.parent_path()), 0700u);
    EXPECT_EQ(mode_of(kept), 0600u);

    fs::create_directories(remote_dir.path() / "gone");
    write_file(copy, "the user's work, sent");
    ASSERT_TRUE(wait_until([&] { return edit_events().size() == 2; }));
    EXPECT_EQ(edit_events()[1]["event"], "sftp-edit-uploaded");
    EXPECT_EQ(read_file(remote), "the user's work, sent");
    EXPECT_FALSE(fs::exists(kept.parent_path()));
}

TEST_P(EditInPlace, ASaveNotSentWhenTheWindowClosesIsKeptInTheDataFolder) {
    // Whether or not the watcher tries the save before it sees the window gone, the upload cannot
    // succeed: the last word is the same.
    const auto remote = (remote_dir.path() / "gone" / "draft.md").string();
    fs::create_directories(edit_root / "two");
    const auto copy = edit_root / "two" / "draft.md";
    write_file(copy, "first");
    watch(copy, remote);
    write_file(copy, "the user's work");
    rig.call(sftp_disconnect, {{"id", id}});
    const auto kept = unsent_root / "two" / "draft.md";
    const Json last_word = {{"event", "sftp-edit-error"},
                            {"payload",
                             {{"error", "the last save was not uploaded"},
                              {"name", remote},
                              {"kept", kept.string()}}}};
    ASSERT_TRUE(wait_until([&] { return !edit_events().empty() && edit_events().back() == last_word; }))
        << Json(edit_events()).dump();
    EXPECT_EQ(read_file(kept), "the user's work");
    EXPECT_FALSE(fs::exists(edit_root / "two")) << "the runtime folder goes";
}

TEST_P(EditInPlace, ACopyThatStaysMissingEndsTheWatcherSilently) {
    const auto remote = (remote_dir.path() / "x.txt").string();
    write_file(remote, "x");
    fs::create_directories(edit_root / "three");
    const auto copy = edit_root / "three" / "x.txt";
    write_file(copy, "x");
    watch(copy, remote);
    std::this_thread::sleep_for(300ms);
    fs::remove(copy);
    EXPECT_TRUE(wait_until([&] { return !fs::exists(edit_root / "three"); }));
    EXPECT_TRUE(edit_events().empty());
    EXPECT_EQ(read_file(remote), "x");
}

TEST_P(EditInPlace, FailuresBeforeTheEditorOpens) {
    auto unknown = open("no-such-id", "/etc/hostname");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "no such sftp session");
    EXPECT_FALSE(fs::exists(edit_root));

    const auto missing_path = (remote_dir.path() / "missing.txt").string();
    auto missing = open(id, missing_path);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("open remote: " + missing_path + ": ")) << missing.error();
    // Its own folder stays behind, empty.
    ASSERT_TRUE(fs::is_directory(edit_root));
    auto folders = std::distance(fs::directory_iterator(edit_root), fs::directory_iterator());
    EXPECT_EQ(folders, 1);
    EXPECT_TRUE(fs::is_empty(*fs::directory_iterator(edit_root)));
}

INSTANTIATE_TEST_SUITE_P(Servers, EditInPlaceHeldToModes, ::testing::ValuesIn(sftp_servers), sftp_server_name);
INSTANTIATE_TEST_SUITE_P(Servers, EditInPlace, ::testing::ValuesIn(sftp_servers), sftp_server_name);

}  // namespace
}  // namespace quorvane::sftp
