// A remote file edited in place, against a real sshd whose internal-sftp works on this machine's
// disk: the default handler that "edits" the copy is a script of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sftp/edit_in_place.h"
#include "sftp_rig.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using command::ArgType;

mode_t mode_of(const fs::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    return info.st_mode & 07777;
}

void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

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
    write_bytes(script, "#!/bin/sh\nprintf x >> \"$1\"\n");
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(home.data_home() / "applications");
    write_bytes(home.data_home() / "applications" / "append-x.desktop",
                "[Desktop Entry]\nType=Application\nName=Append\nExec=" + script.string() +
                    " %f\nMimeType=text/plain;application/octet-stream;\n");
    write_bytes(home.config_home() / "mimeapps.list",
                "[Default Applications]\ntext/plain=append-x.desktop\napplication/octet-stream=append-x.desktop\n");
}

class EditInPlace : public ::testing::Test {
protected:
    command::Result open(const std::string& connection, const std::string& path) {
        return rig.call(sftp_edit_open, {{"id", connection}, {"path", path}}, {{"id", ArgType::string}, {"path", ArgType::path}});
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
        auto held = rig.app.sftp->get_sftp_connection(id);
        ASSERT_TRUE(held);
        std::weak_ptr<SftpConnection> weak = *held;
        boost::asio::co_spawn(rig.app.runtime.io(), sftp_edit_upload_back(rig.app, EditCopy{copy.parent_path(), copy, remote, copy_write_time(copy)}, weak),
                              boost::asio::detached);
    }

    SftpRig rig;
    std::string id = rig.connect();
    test::TempDir remote_dir;
    fs::path edit_root = rig.home.runtime_dir() / "quorvane-edit";
};

TEST_F(EditInPlace, ASaveInTheEditorReachesTheServerAndTheFolderGoesWithTheWindow) {
    install_appending_editor(rig.home);
    const auto remote = (remote_dir.path() / "notes.txt").string();
    write_bytes(remote, "hello\n");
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
    write_bytes(odd, "odd");
    auto odd_copy = open(id, odd);
    ASSERT_TRUE(odd_copy) << odd_copy.error();
    EXPECT_EQ(fs::path(odd_copy->get<std::string>()).filename(), "file");
    ASSERT_TRUE(wait_until([&] { return read_file(odd) == "oddx"; }));

    // Everything the window saved is on the server: closing it ends the watchers, which clear up.
    rig.call(sftp_disconnect, {{"id", id}}, {{"id", ArgType::string}});
    EXPECT_TRUE(wait_until([&] { return fs::is_empty(edit_root); }));
}

TEST_F(EditInPlace, TwoSavesWithinTheSettleAreOneUploadOfTheSecond) {
    const auto remote = (remote_dir.path() / "config.yml").string();
    write_bytes(remote, "v0");
    fs::create_directories(edit_root / "one");
    const auto copy = edit_root / "one" / "config.yml";
    write_bytes(copy, "v0");
    watch(copy, remote);
    std::this_thread::sleep_for(300ms);
    write_bytes(copy, "v1");
    std::this_thread::sleep_for(100ms);
    write_bytes(copy, "v2");
    ASSERT_TRUE(wait_until([&] { return !edit_events().empty(); }));
    // Long enough for a second upload to have come, had there been one.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(edit_events().size(), 1u);
    EXPECT_EQ(read_file(remote), "v2");
}

TEST_F(EditInPlace, ASaveThatNeverReachedTheServerKeepsTheCopyAndSaysWhere) {
    fs::create_directories(remote_dir.path() / "gone");
    const auto remote = (remote_dir.path() / "gone" / "draft.md").string();
    fs::create_directories(edit_root / "two");
    const auto copy = edit_root / "two" / "draft.md";
    write_bytes(copy, "first");
    watch(copy, remote);
    // The remote folder is gone, so the upload of the save fails.
    fs::remove_all(remote_dir.path() / "gone");
    std::this_thread::sleep_for(100ms);
    write_bytes(copy, "the user's work");
    ASSERT_TRUE(wait_until([&] { return !edit_events().empty(); }));
    auto failed = edit_events()[0];
    EXPECT_EQ(failed["event"], "sftp-edit-error");
    EXPECT_EQ(failed["payload"]["name"], remote);
    EXPECT_TRUE(failed["payload"]["error"].get<std::string>().starts_with("create remote: ")) << failed.dump();

    rig.call(sftp_disconnect, {{"id", id}}, {{"id", ArgType::string}});
    ASSERT_TRUE(wait_until([&] { return edit_events().size() == 2; }));
    auto kept = edit_events()[1];
    EXPECT_EQ(kept["event"], "sftp-edit-error");
    EXPECT_EQ(kept["payload"]["error"], "the last save was not uploaded; it is kept in " + copy.string());
    EXPECT_EQ(read_file(copy), "the user's work");
}

TEST_F(EditInPlace, ACopyThatStaysMissingEndsTheWatcherSilently) {
    const auto remote = (remote_dir.path() / "x.txt").string();
    write_bytes(remote, "x");
    fs::create_directories(edit_root / "three");
    const auto copy = edit_root / "three" / "x.txt";
    write_bytes(copy, "x");
    watch(copy, remote);
    std::this_thread::sleep_for(300ms);
    fs::remove(copy);
    EXPECT_TRUE(wait_until([&] { return !fs::exists(edit_root / "three"); }));
    EXPECT_TRUE(edit_events().empty());
    EXPECT_EQ(read_file(remote), "x");
}

TEST_F(EditInPlace, FailuresBeforeTheEditorOpens) {
    auto unknown = open("no-such-id", "/etc/hostname");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "no such sftp session");
    EXPECT_FALSE(fs::exists(edit_root));

    auto missing = open(id, (remote_dir.path() / "missing.txt").string());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("open remote: ")) << missing.error();
    // Its own folder stays behind, empty.
    ASSERT_TRUE(fs::is_directory(edit_root));
    auto folders = std::distance(fs::directory_iterator(edit_root), fs::directory_iterator());
    EXPECT_EQ(folders, 1);
    EXPECT_TRUE(fs::is_empty(*fs::directory_iterator(edit_root)));
}

}  // namespace
}  // namespace quorvane::sftp
