// The SFTP client and the SFTP window's commands against a real sshd and its internal-sftp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/store.h"
#include "sftp/sftp.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_manager.h"
#include "run_task.h"
#include "sftp_rig.h"
#include "ssh/shell_rig.h"
#include "support/sshd_fixture.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;
using test::run_task;
using test::Sshd;
using test::SshdOptions;
using test::TempDir;
using test::TempHome;

// Runs the SFTP commands and client over a live connection and checks both the answers and what
// ends up on disk. The server works on this machine's own file system, so a test prepares and
// inspects files locally while the code under test reaches them by absolute path. Command tests
// pass JSON through the rig and carry the id from connect into later calls. Client tests open a
// session on an SSH connection, then drive coroutines to their end with run_task. Error texts are
// compared word for word where the server's answer is predictable, and by prefix where it is not.
TEST(SftpCommands, ConnectAnswersIdAndHome) {
    SftpRig rig;
    auto r = rig.call(sftp_connect, {{"serverId", "srv"}});
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(r->is_object());
    // Members are walked in the object's own order, so this pins id before home. Alphabetical
    // order would put home first.
    auto it = r->items().begin();
    EXPECT_EQ(it.key(), "id");
    EXPECT_EQ(it.value().get<std::string>().size(), 36u);
    ++it;
    EXPECT_EQ(it.key(), "home");
    // Canonical resolves symbolic links, so the answer must be the real path even if the login
    // home is reached through a link.
    EXPECT_EQ(it.value(), fs::canonical(rig.sshd.login_home()).string());

    // A second window gets a connection of its own.
    auto second = rig.connect();
    EXPECT_NE(second, (*r)["id"].get<std::string>());
}

TEST(SftpCommands, UntrustedHostKeyTextPassesUnchanged) {
    SftpRig rig;
    // Removed after the rig is set up, so no recorded key can match the one the server shows.
    std::filesystem::remove(keys::known_hosts_path());
    auto r = rig.call(sftp_connect, {{"serverId", "srv"}});
    ASSERT_FALSE(r);
    // Just the prefix can be compared: the fingerprint after "SHA256:" depends on the server's
    // key.
    EXPECT_TRUE(r.error().starts_with("HOST_KEY_UNKNOWN:127.0.0.1:" + std::to_string(rig.sshd.port()) + ":ssh-ed25519 SHA256:"))
        << r.error();
    // The known hosts file is still gone here, so this error also shows that a missing server is
    // reported ahead of any host key question.
    auto missing = rig.call(sftp_connect, {{"serverId", "nope"}});
    EXPECT_EQ(missing.error(), "server not found");
}

TEST(SftpCommands, AServerWithoutSftpRefusesItAtOnce) {
    // The refusal itself is the answer, not the start-up limit running out with nothing heard.
    SftpRig rig(SshdOptions{.sftp_subsystem = ""});
    auto r = rig.call(sftp_connect, {{"serverId", "srv"}});
    ASSERT_FALSE(r);
    // The text joins the stage, the step and the channel's answer. Full equality is what tells a
    // refusal from a timeout in the same stage.
    EXPECT_EQ(r.error(), "sftp setup: request sftp failed: Channel request subsystem failed");
}

TEST(SftpCommands, ListingSortsFoldersFirstThenNames) {
    SftpRig rig;
    TempDir dir;
    for (auto name : {"A", "Zeta", "beta"}) fs::create_directory(dir.path() / name);
    for (auto name : {"b.txt", "a"}) std::ofstream(dir.path() / name) << "data";
    const auto id = rig.connect();
    auto listed = rig.list(id, dir.path().string());
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::string> names, paths;
    for (const auto& e : *listed) {
        names.push_back(e["name"]);
        paths.push_back(e["path"]);
    }
    // Letter case is ignored within each group: by byte value "Zeta" would come before "beta", as
    // 'Z' is 0x5A and 'b' is 0x62. The file "a" still follows "Zeta" because folders go first.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "beta", "Zeta", "a", "b.txt"}));
    EXPECT_EQ(paths.back(), (dir.path() / "b.txt").string());
    // Index 4 is b.txt, the last of the five entries, and "data" is 4 bytes long.
    EXPECT_EQ((*listed)[4]["size"], 4);
    EXPECT_EQ((*listed)[0]["isDir"], true);

    auto missing = rig.list(id, (dir.path() / "none").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "read_dir: No such file");
}

TEST(SftpCommands, RenameMkdirAndRemoveSendOneRequestEach) {
    SftpRig rig;
    TempDir dir;
    const auto id = rig.connect();
    const auto d = dir.path();

    ASSERT_TRUE(rig.call(sftp_mkdir, {{"id", id}, {"path", (d / "full").string()}}));
    std::ofstream(d / "full" / "f") << "x";
    std::ofstream(d / "g") << "g";

    // The server has no specific status for a name that already exists, so the general "Failure"
    // comes back.
    auto again = rig.call(sftp_mkdir, {{"id", id}, {"path", (d / "full").string()}});
    EXPECT_EQ(again.error(), "mkdir: Failure");
    // The parent "x" is missing and is not created on the way.
    auto no_parent = rig.call(sftp_mkdir, {{"id", id}, {"path", (d / "x" / "y").string()}});
    EXPECT_EQ(no_parent.error(), "mkdir: No such file");

    // The folder still holds f. Removal does not descend into it, so the server refuses and the
    // file survives.
    auto full = rig.remove(id, (d / "full").string(), true);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "rmdir: Failure");
    EXPECT_TRUE(fs::exists(d / "full" / "f"));
    // With the folder flag false a file removal is sent for a folder. The status then depends on
    // the system's unlink, so the prefix alone is checked.
    auto dir_as_file = rig.remove(id, (d / "full").string(), false);
    EXPECT_TRUE(dir_as_file.error().starts_with("remove: ")) << dir_as_file.error();

    // No overwrite: the target stays as it was.
    auto onto = rig.call(sftp_rename, {{"id", id}, {"from", (d / "g").string()}, {"to", (d / "full" / "f").string()}});
    EXPECT_EQ(onto.error(), "rename: Failure");
    EXPECT_EQ(read_file(d / "full" / "f"), "x");
    // The same source now goes to a free name, which also proves that the refused rename left g in
    // place.
    ASSERT_TRUE(rig.call(sftp_rename, {{"id", id}, {"from", (d / "g").string()}, {"to", (d / "h").string()}}));
    EXPECT_TRUE(fs::exists(d / "h"));

    // The file has to go first, since the folder can be removed only when empty. Success answers
    // with a JSON null.
    EXPECT_EQ(*rig.remove(id, (d / "full" / "f").string(), false), Json(nullptr));
    EXPECT_EQ(*rig.remove(id, (d / "full").string(), true), Json(nullptr));
    EXPECT_FALSE(fs::exists(d / "full"));
}

TEST(SftpCommands, UnknownIdsAndDisconnect) {
    SftpRig rig;
    for (const auto& id : {std::string("never-issued"), rig.connect()}) {
        // The second id is dropped first: afterwards it is as unknown as one never issued.
        rig.call(sftp_disconnect, {{"id", id}});
        // Disconnecting an unknown id succeeds quietly, and so does setting its cancel flag. The
        // calls below need a live connection and report its absence.
        EXPECT_EQ(*rig.call(sftp_disconnect, {{"id", id}}), Json(nullptr));
        EXPECT_EQ(*rig.call(sftp_set_cancel, {{"id", id}, {"cancel", true}}),
                  Json(nullptr));
        EXPECT_EQ(rig.list(id, "/").error(), "no such sftp session");
        EXPECT_EQ(rig.remove(id, "/x", true).error(), "no such sftp session");
        EXPECT_EQ(rig.call(sftp_mkdir, {{"id", id}, {"path", "/x"}}).error(),
                  "no such sftp session");
        EXPECT_EQ(rig.call(sftp_rename, {{"id", id}, {"from", "/x"}, {"to", "/y"}})
                      .error(),
                  "no such sftp session");
    }
}

TEST(SftpCommands, CancelFlagIsStoredForARegisteredId) {
    SftpRig rig;
    const auto id = rig.connect();
    rig.call(sftp_set_cancel, {{"id", id}, {"cancel", true}});
    // The command answers null for unknown ids too, so its answer proves nothing. The flag has to
    // be read from the connection itself.
    auto connection = rig.connections.get_sftp_connection(id);
    ASSERT_TRUE(connection) << connection.error();
    EXPECT_TRUE((*connection)->cancel().load());
}

TEST(SftpClientSshd, TwentyMegabytesWithWritesInFlightArriveWhole) {
    SftpRig rig;
    TempDir dir;
    auto ssh = rig.ssh();
    ASSERT_TRUE(ssh) << ssh.error();
    auto client = run_task(with_sftp_timeout("sftp setup", sftp_open_session(*ssh)));
    ASSERT_TRUE(client) << client.error();
    EXPECT_TRUE(client->settings().limits) << "OpenSSH offers its limits";
    EXPECT_TRUE(client->settings().fsync_offered);

    std::string data(20 * 1000 * 1000, '\0');
    std::uint32_t x = 12345;
    for (auto& c : data) {
        // Unsigned arithmetic wraps at 2^32, and the fixed seed gives the same bytes on each run.
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    const auto target = (dir.path() / "big.bin").string();
    // The closure is kept in a named variable because the coroutine reaches its captures through
    // it, so it must live until run_task returns.
    auto upload = [&]() -> boost::asio::awaitable<std::expected<void, std::string>> {
        auto file = co_await client->create(target);
        if (!file) co_return std::unexpected(file.error());
        std::string_view rest(data);
        while (!rest.empty()) {
            // A write may take less than it was given, so the loop advances by the count returned.
            auto n = co_await file->write(rest);
            if (!n) co_return std::unexpected(n.error());
            rest.remove_prefix(*n);
        }
        // Writes can still be unanswered when the loop ends, so a late failure may first show in
        // flush or close. Both results are passed on.
        auto flushed = co_await file->flush();
        if (!flushed) co_return flushed;
        co_return co_await file->close();
    };
    auto done = run_task(upload());
    ASSERT_TRUE(done) << done.error();
    // Compared inside EXPECT_TRUE so that a mismatch does not print 20 MB.
    EXPECT_TRUE(read_file(target) == data);

    // And back: the whole file, and a capped first part.
    auto download = [&](std::uint64_t cap) -> boost::asio::awaitable<std::string> {
        auto file = co_await client->open(target);
        // A failed open returns its error text as the content, which then fails the comparison
        // below.
        if (!file) co_return file.error();
        co_return co_await sftp_read_exact(*file, cap);
    };
    // A cap one byte past the size makes the read stop at the end of the file and not at the cap.
    EXPECT_TRUE(run_task(download(data.size() + 1)) == data);
    EXPECT_EQ(run_task(download(4096)), data.substr(0, 4096));
}

TEST(SftpClientSshd, AttributesSeekAndAppend) {
    SftpRig rig;
    TempDir dir;
    auto ssh = rig.ssh();
    ASSERT_TRUE(ssh);
    auto client = run_task(sftp_open_session(*ssh));
    ASSERT_TRUE(client) << client.error();
    const auto path = (dir.path() / "keys").string();
    // The temporary stream closes at the end of the statement, so the four bytes are on disk
    // before the client opens the file.
    std::ofstream(path) << "one\n";
    auto work = [&]() -> boost::asio::awaitable<std::expected<std::string, std::string>> {
        auto appended = co_await client->open_append(path);
        if (!appended) co_return std::unexpected(appended.error());
        (void)co_await appended->write("two\n");
        auto closed = co_await appended->close();
        if (!closed) co_return std::unexpected(closed.error());
        auto set = co_await client->set_attributes(path, {.permissions = 0600});
        if (!set) co_return std::unexpected(set.error());
        auto attrs = co_await client->metadata(path);
        if (!attrs) co_return std::unexpected(attrs.error());
        // The mode also carries the file type, as in 0100600 for a regular file. The mask leaves
        // 0600.
        if (!attrs->permissions || (*attrs->permissions & 0777) != 0600) co_return std::unexpected(std::string("mode not set"));
        auto file = co_await client->open(path);
        if (!file) co_return std::unexpected(file.error());
        // The file is now 8 bytes long, so 4 back from the end is offset 4.
        auto at = co_await file->seek(SeekFrom::end, -4);
        if (!at || *at != 4) co_return std::unexpected(std::string("seek from the end"));
        // From offset 4 this would land on -1. It must fail and leave the position alone, since
        // the read below continues from 4 and expects "two\n".
        auto before = co_await file->seek(SeekFrom::current, -5);
        if (before) co_return std::unexpected(std::string("moved before the start"));
        if (before.error() != "cannot move file pointer before the beginning") co_return std::unexpected(before.error());
        co_return co_await sftp_read_exact(*file, 100);
    };
    auto r = run_task(work());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "two\n");
    EXPECT_EQ(read_file(path), "one\ntwo\n");
}

TEST(SftpClientSshd, WalkFindsLogFilesFourLevelsDown) {
    SftpRig rig;
    TempDir dir;
    const auto root = dir.path() / "projects";
    fs::create_directories(root / "a/b/c/d/e");
    // The folder e is a fifth level, so z.jsonl lies too deep. The suffix is matched with its case
    // and at the very end, which rules out notes.JSONL, x.json and x.jsonl.bak.
    for (auto f : {"a/x.jsonl", "a/b/c/d/y.jsonl", "a/b/c/d/e/z.jsonl", "notes.JSONL", "x.json", "x.jsonl.bak", "top.jsonl"}) {
        std::ofstream(root / f) << "{}";
    }
    fs::create_symlink(root / "a/x.jsonl", root / "l.jsonl");
    auto ssh = rig.ssh();
    ASSERT_TRUE(ssh);
    auto client = run_task(sftp_open_session(*ssh));
    ASSERT_TRUE(client);
    // The path is taken by value, so it lives in the coroutine's frame across suspensions.
    auto walk = [&](std::string from) -> boost::asio::awaitable<std::vector<WalkRecord>> {
        std::vector<WalkRecord> records;
        co_await sftp_walk_remote(*client, std::move(from), records);
        co_return records;
    };
    std::vector<std::string> found;
    for (const auto& r : run_task(walk(root.string()))) {
        EXPECT_GT(r.mtime, 0u);
        found.push_back(r.path.substr(root.string().size()));
    }
    // The order of the records is not part of what is tested, so they are sorted first.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"/a/b/c/d/y.jsonl", "/a/x.jsonl", "/l.jsonl", "/top.jsonl"}));
    // A starting folder that does not exist gives no records and no error.
    EXPECT_TRUE(run_task(walk((dir.path() / "none").string())).empty());
}

// A chroot folder for sshd: every component must be root's and writable by nobody else, which
// rules out anything under /tmp.
class Jail {
public:
    Jail() {
        std::string name = "/run/quorvane-sftp-jail-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
        if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
        path_ = name;
        // mkdtemp creates the folder as 0700. With 0755 others can enter it while only the owner
        // can write, as a chroot folder requires.
        fs::permissions(path_, fs::perms(0755));
    }
    ~Jail() {
        // The error_code overload reports failure without throwing, and an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The server's own home would be the real user's: this one keeps the sftp session in a jail,
// where the home folder is "/".
TEST(SftpClientSshd, PastedImageLandsUnderTheHomeFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "sshd serves a chroot folder only when it runs as root";
    // Declared before the rig, so it is destroyed after it and the folder outlasts the server that
    // uses it.
    Jail jail;
    SftpRig rig(SshdOptions{.extra_config = {"ChrootDirectory " + jail.path().string()}});
    auto params = test::key_login(rig.sshd);
    // Empty components are dropped, so "a//b/" becomes a/b, and missing folders are made on the
    // way.
    auto path = run_task(upload_paste_remote(params, "PNG!", "a//b/", "shot.png"));
    ASSERT_TRUE(path) << path.error() << "\n"
                      << rig.sshd.log();
    EXPECT_EQ(*path, "/a/b/shot.png");
    EXPECT_EQ(read_file(jail.path() / "a/b/shot.png"), "PNG!");
    // The second upload meets folders and a file that already exist, and replaces the content.
    EXPECT_TRUE(run_task(upload_paste_remote(params, "again", "a//b/", "shot.png")));
    EXPECT_EQ(read_file(jail.path() / "a/b/shot.png"), "again");

    EXPECT_EQ(run_task(upload_paste_remote(params, "x", "../x", "p.png")).error(), "invalid subdir component");
    // Components are checked one at a time as the folders are made: c already exists when ".." is
    // refused.
    EXPECT_EQ(run_task(upload_paste_remote(params, "x", "c/../d", "p.png")).error(), "invalid subdir component");
    EXPECT_TRUE(fs::exists(jail.path() / "c"));
    // The file name is checked after the folders are made, so e remains although the colon in the
    // name is refused.
    EXPECT_EQ(run_task(upload_paste_remote(params, "x", "e", "D:x.png")).error(), "invalid filename");
    EXPECT_TRUE(fs::exists(jail.path() / "e"));
}

}  // namespace
}  // namespace quorvane::sftp
