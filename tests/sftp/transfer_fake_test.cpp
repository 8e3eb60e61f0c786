// What the transfers ask of a server that a real sshd cannot be made to offer or to say: the
// rename it is offered or not, and names no real file system holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include "fake_sftp_server.h"
#include "call_command.h"
#include "run_task.h"
#include "sftp/detail/overlapped.h"
#include "sftp/detail/temporary_records.h"
#include "session/session_fixture.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_manager.h"
#include "sftp/transfer.h"
#include "sftp_rig.h"
#include "support/temp_home.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;
namespace fxp = detail::fxp;
using test::FakeSftpScript;
using test::FakeSftpServer;
using test::call_command;
using test::run_task;

// The commands' context and the open connections they are given.
struct SftpFixture : test::AppFixture {
    // A member is destroyed before its base, so the manager lets go of its connections while the
    // app context still exists.
    SftpManager connections;
};

// A registered connection whose session talks to the fake; it has no SSH connection under it.
std::shared_ptr<SftpConnection> connect_to(FakeSftpServer& server, SftpManager& connections,
                                           std::chrono::milliseconds request_limit = detail::request_limit,
                                           std::string server_id = {}) {
    // The request limit is how long a request may go unanswered. Tests with a silent server pass
    // 300 ms so that they do not wait out the default.
    auto session = run_task(detail::start_session(server.engine(request_limit)));
    // ASSERT would return without a value, which a function with a result cannot do, so this is an
    // EXPECT.
    EXPECT_TRUE(session) << session.error();
    auto connection = std::make_shared<SftpConnection>(ssh::SshConnection{}, SftpClient(std::move(*session)), std::move(server_id));
    // "fake" is the id that command tests pass in their arguments. The server id is separate:
    // records of leftover temporary files go by it.
    connections.insert("fake", connection);
    return connection;
}

std::vector<std::uint8_t> after_open(std::vector<std::uint8_t> types) {
    // Requests made while the session starts come before the first open and are cut off. The open
    // itself stays in the result, and a list without one gives an empty result.
    auto open = std::find(types.begin(), types.end(), fxp::open);
    return {open, types.end()};
}

std::string bytes_of(std::size_t size) {
    std::string data;
    data.reserve(size);
    // The i / 7 term varies the pattern, since i * 31 alone would repeat every 256 bytes and hide
    // a block that lands 256 bytes off. For i = 10 the sum is 310 + 1 = 311, stored as 55. The
    // whole pattern repeats after 1792 bytes.
    for (std::size_t i = 0; i < size; ++i) data.push_back(static_cast<char>(i * 31 + i / 7));
    return data;
}

TEST(TransferFake, AReplacingUploadRenamesInOneStepWhenTheServerOffersIt) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> extensions;
        std::vector<std::uint8_t> requests;
        std::vector<std::string> extended;
    };
    const Case cases[] = {
        // Nothing is removed first, so a failed rename never leaves the target gone.
        {"offered", {{"posix-rename@openssh.com", "1"}}, {fxp::open, fxp::write, fxp::fsetstat, fxp::close, fxp::extended}, {"posix-rename@openssh.com"}},
        // The old file goes aside and is removed only once the new one has its name.
        {"not offered", {}, {fxp::open, fxp::write, fxp::fsetstat, fxp::close, fxp::lstat, fxp::rename, fxp::rename, fxp::remove}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::ofstream(dir.path() / "f") << "bytes";
        SftpFixture fixture;
        // The target exists beforehand, so the upload has an old version to replace.
        FakeSftpServer server({.extensions = c.extensions, .files = {"/srv/f"}});
        auto connection = connect_to(server, fixture.connections);
        // The 5 is the length of "bytes", the size the caller states for the local file.
        auto done = run_task(sftp_upload_file(fixture.app, *connection, "fake", (dir.path() / "f").string(), "/srv/f", 5, 1, 1));
        ASSERT_TRUE(done) << done.error();
        // Without the extension, lstat looks for an old file, the first rename moves it aside, the
        // second gives the new file its name, and the remove deletes the old one. The order
        // matters: a removal before the second rename could lose both names.
        EXPECT_EQ(after_open(server.request_types()), c.requests);
        // Just the target is left, so neither the temporary name nor the one set aside survives.
        EXPECT_EQ(server.present(), (std::set<std::string>{"/srv/f"}));
        auto extended = server.extended_names();
        // These names are collected from the start of the session, so a query for limits may be
        // among them. It has no part in the rename.
        std::erase(extended, "limits@openssh.com");
        EXPECT_EQ(extended, c.extended);
    }
}

TEST(TransferFake, AnUploadWhoseAnswersComeOutOfOrderArrivesWhole) {
    test::TempDir dir;
    // With writes capped at 20,000 bytes by the limits below, this takes at least 5 of them.
    const auto data = bytes_of(100'000);
    std::ofstream(dir.path() / "f", std::ios::binary) << data;
    SftpFixture fixture;
    // Every write is answered after the mode that was sent behind them.
    FakeSftpServer server({.extensions = {{"posix-rename@openssh.com", "1"}, {"limits@openssh.com", "1"}},
                           .limits = std::array<std::uint64_t, 4>{0, 0, 20'000, 0},
                           .hold_writes_until = SessionSettings::max_unanswered_writes,
                           .mode_answered_first = true});
    auto connection = connect_to(server, fixture.connections);
    auto done = run_task(sftp_upload_file(fixture.app, *connection, "fake", (dir.path() / "f").string(), "/srv/f", data.size(), 1, 1));
    ASSERT_TRUE(done) << done.error();
    // With a single write there would be no order to get wrong. SFTP answers carry the id of their
    // request, and it is by that id, not by arrival, that they must be matched.
    EXPECT_GT(server.write_lengths().size(), 1u);
    EXPECT_TRUE(server.written() == data);
    EXPECT_EQ(server.present(), (std::set<std::string>{"/srv/f"}));
}

TEST(TransferFake, ARefusedRenameWithoutTheOneStepRenameLeavesTheServerACompleteVersion) {
    struct Case {
        const char* name;
        std::set<std::string> files;
        // Moving the old file aside is a rename away from the target, so it does not use up a
        // refusal. With 1, the new file is refused and the old one goes back. With 2, putting it
        // back is refused as well.
        int refusals;  // of renames onto the target
        bool temporary_kept;
    };
    const Case cases[] = {
        {"the old file is put back", {"/srv/f"}, 1, false},
        // Neither version is removed, and the error says where each is.
        {"the old file cannot be put back", {"/srv/f"}, 2, true},
        {"no old file", {}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::ofstream(dir.path() / "f") << "bytes";
        SftpFixture fixture;
        FakeSftpServer server({.files = c.files, .refused_renames_onto = {{"/srv/f", c.refusals}}});
        auto connection = connect_to(server, fixture.connections);
        auto done = run_task(sftp_upload_file(fixture.app, *connection, "fake", (dir.path() / "f").string(), "/srv/f", 5, 1, 1));
        ASSERT_FALSE(done);
        // The first path opened is the temporary name, because the upload writes there and not to
        // the target.
        const auto temporary = server.opened_paths().at(0);
        if (!c.temporary_kept) {
            EXPECT_EQ(done.error(), "finalize (rename): /srv/f: Failure");
            // The server holds what it held before: the old file under its own name, or nothing if
            // there was none.
            EXPECT_EQ(server.present(), c.files);
            EXPECT_EQ(server.removed_paths(), std::vector<std::string>{temporary});
            continue;
        }
        // The first rename is the one that moved the old file, so its destination is where that
        // version now lies.
        const auto aside = server.renames().at(0).second;
        EXPECT_EQ(done.error(), "finalize (rename): /srv/f: Failure; the old version is kept as " + aside + " and the new one as " + temporary);
        EXPECT_EQ(server.present(), (std::set<std::string>{aside, temporary}));
        EXPECT_TRUE(server.removed_paths().empty());
    }
}

TEST(TransferFake, ATemporaryFileACleanupLeftIsNamedAndRemovedByTheNextConnectionToThatServer) {
    // Records of leftover files have to outlive a connection. A home of its own keeps this test
    // apart from whatever an earlier run stored.
    test::TempHome home;
    test::TempDir dir;
    std::ofstream(dir.path() / "f") << "contents";
    SftpFixture fixture;
    std::string temporary;
    {
        // The write fails, which starts the cleanup, and the removal is never answered. The upload
        // therefore cannot tell that the file is gone.
        FakeSftpServer server({.fail_writes = true, .silent_types = {fxp::remove}});
        // The record is filed under "srv", which the steps below use to match or miss it.
        auto connection = connect_to(server, fixture.connections, std::chrono::milliseconds(300), "srv");
        auto done = run_task(sftp_upload_file(fixture.app, *connection, "fake", (dir.path() / "f").string(), "/srv/f", 8, 1, 1));
        ASSERT_FALSE(done);
        temporary = server.opened_paths().at(0);
        EXPECT_EQ(done.error(), "write failed: /srv/f: Failure; the temporary file " + temporary + " is left on the server");
    }
    const auto clear = [&](FakeSftpServer& server, const std::string& server_id) {
        auto session = run_task(detail::start_session(server.engine()));
        // ASSERT leaves just this lambda, so the loop below would still go on to its own check.
        ASSERT_TRUE(session) << session.error();
        const SftpClient client(std::move(*session));
        // The wrapper yields a plain true because the cleanup's effect is judged by the removals
        // the server saw.
        auto cleared = [&]() -> boost::asio::awaitable<bool> {
            co_await detail::clear_left_temporaries(fixture.app.runtime, client, server_id);
            co_return true;
        };
        run_task(cleared());
    };
    struct Step {
        const char* name;
        std::string server_id;
        FakeSftpScript script;
        std::vector<std::string> removed;
    };
    // The steps share one stored record and depend on their order. The first two must leave it in
    // place, the third uses it up, and the fourth shows that the same file is then left alone.
    const Step steps[] = {
        {"another server's connection", "other", {.files = {temporary}}, {}},
        // Not what was made there: it is left alone, and its record stays.
        {"a folder by that name now", "srv", {.folders = {temporary}}, {}},
        {"the file again", "srv", {.files = {temporary}}, {temporary}},
        {"its record is gone with it", "srv", {.files = {temporary}}, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        FakeSftpServer server(step.script);
        clear(server, step.server_id);
        EXPECT_EQ(server.removed_paths(), step.removed);
    }
}

TEST(TransferFake, AServerThatStopsAnsweringFailsTheRestOfAFolderAtOnce) {
    test::TempDir dir;
    const auto tree = dir.path() / "tree";
    fs::create_directories(tree);
    // This has to exceed files_in_flight, or the last check could not tell stopping early from
    // trying every file.
    const std::size_t files = 40;
    for (std::size_t i = 0; i < files; ++i) std::ofstream(tree / ("f" + std::to_string(i))) << "bytes";
    SftpFixture fixture;
    // A server gone silent answers neither the writes nor the removals that clean up after them.
    FakeSftpServer server({.silent_types = {fxp::write, fxp::remove}});
    // Both the write and the cleanup's removal run into this limit, so a short one keeps the test
    // quick.
    connect_to(server, fixture.connections, std::chrono::milliseconds(300));
    auto result = call_command(sftp_upload, fixture.connections, fixture.app, "sftp-fake",
                               {{"id", "fake"}, {"local", tree.string()}, {"remote", "/srv/base"}});
    ASSERT_FALSE(result);
    // All 40 files count as failed, including those that were never started. The check stops at
    // "/f" because which file's error is shown is not fixed.
    EXPECT_TRUE(result.error().starts_with(std::to_string(files) + " file(s) failed — write failed: /srv/base/f")) << result.error();
    EXPECT_TRUE(result.error().ends_with(" is left on the server")) << result.error();
    // Only the files already under way waited for the server.
    EXPECT_LE(std::ranges::count(server.request_types(), fxp::open), static_cast<long>(detail::files_in_flight));
}

TEST(TransferFake, NamesThatCannotBeOneLocalNameAreCountedAndNeverUsed) {
    test::TempDir dir;
    SftpFixture fixture;
    // "." and ".." are passed over without being counted. The empty name, "../up", "a/b" and the
    // one with a NUL make up the 4 failures. That last name needs an explicit length, since a C
    // string would end at the NUL. 040755 is the folder type with mode 0755, so the remote path is
    // taken for a folder.
    FakeSftpServer server({.file = "data", .dir_batches = {{".", "..", "", "../up", "a/b", std::string("n\0ul", 4), "ok"}}, .stat_permissions = 040755});
    connect_to(server, fixture.connections);
    const auto local = dir.path() / "got";
    const auto args = Json{{"id", "fake"}, {"remote", "/folder"}, {"local", local.string()}};
    auto result = call_command(sftp_download, fixture.connections, fixture.app, "sftp-fake", args);
    ASSERT_FALSE(result);
    // The text shown belongs to the last of the four, with its NUL written out as a visible \0.
    EXPECT_EQ(result.error(), "4 file(s) failed — unsafe name skipped: n\\0ul") << result.error();
    std::vector<std::string> made;
    // The walk starts at the parent of "got", so a file that "../up" had placed beside it would
    // show up too.
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) made.push_back(fs::relative(e.path(), dir.path()).string());
    EXPECT_EQ(made, (std::vector<std::string>{"got", "got/ok"}));
    EXPECT_EQ(fs::file_size(local / "ok"), 4u);
}

std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::ranges::sort(names);
    return names;
}

template <class A>
command::Result run_command(command::BoundTaskBody<A, SftpManager> body, SftpFixture& fixture, const Json& args) {
    return call_command(body, fixture.connections, fixture.app, "sftp-fake", args);
}

TEST(TransferFake, ADownloadArrivesWholeWhateverTheServersLimitsAndShortAnswers) {
    struct Case {
        const char* name;
        // The first value limits a packet, the second a read and the third a write. A 0 sets no
        // limit.
        std::optional<std::array<std::uint64_t, 4>> limits;
        std::optional<std::uint32_t> most_per_read;
    };
    const Case cases[] = {
        // Its low 32 bits are 0: a cap of nothing, every read asking for 0 bytes.
        {"a packet limit of 2^32", std::array<std::uint64_t, 4>{1ull << 32, 0, 0, 0}, {}},
        {"a packet limit above 2^32", std::array<std::uint64_t, 4>{(1ull << 32) + 100, 0, 0, 0}, {}},
        {"a small read limit", std::array<std::uint64_t, 4>{0, 10'000, 0, 0}, {}},
        // Answers shorter than asked for, with many reads in flight: the gaps are asked for again.
        {"short answers", std::array<std::uint64_t, 4>{}, 100'000},
    };
    // Large enough to need many reads: at 10,000 bytes each, the small read limit takes at least
    // 300.
    const auto data = bytes_of(3'000'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        SftpFixture fixture;
        FakeSftpServer server({.extensions = {{"limits@openssh.com", "1"}}, .limits = c.limits, .file = data, .most_per_read = c.most_per_read});
        auto connection = connect_to(server, fixture.connections);
        const auto target = dir.path() / "f";
        auto done = run_task(sftp_download_file(fixture.app, *connection, "fake", "/srv/f", target.string(), data.size(), 1, 1));
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(fs::file_size(target), data.size());
        std::ifstream in(target, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == data);
        // A read of 0 bytes brings nothing, so a download built on such reads could not advance.
        for (auto length : server.read_lengths()) ASSERT_GT(length, 0u);
        // The finished file is alone in the folder, so no partial file is left beside it.
        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"f"}));
    }
}

TEST(TransferFake, ADownloadGoesByTheSizeTheServerGivesOnceTheFileIsOpen) {
    // The first reads go out on the listed size, before the server's own answer is in.
    const std::uint64_t listed_sizes[] = {0, 1'000, 999'999, 1'000'001, 3'000'000};
    // The listed sizes cover nothing, far too little, one byte short, one byte over and three
    // times too much.
    const auto data = bytes_of(1'000'000);
    for (auto listed : listed_sizes) {
        SCOPED_TRACE(listed);
        test::TempDir dir;
        SftpFixture fixture;
        FakeSftpServer server({.file = data});
        auto connection = connect_to(server, fixture.connections);
        const auto target = dir.path() / "f";
        // The listed size is only a first guess here. In all five cases the result must be the
        // full 1,000,000 bytes, neither cut short nor padded.
        auto done = run_task(sftp_download_file(fixture.app, *connection, "fake", "/srv/f", target.string(), listed, 1, 1));
        ASSERT_TRUE(done) << done.error();
        std::ifstream in(target, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == data);
        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"f"}));
    }
}

TEST(TransferFake, ADownloadThatEndsShortOrFailsMidwayFailsAndLeavesNothing) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> reported_size;
        std::optional<std::uint64_t> fail_reads_from;
        const char* error;
    };
    // In the first case reads reach the end of the data at 1,000,000 while the server promised
    // 1,500,000, and the message gives both numbers. In the second, reads from offset 600,000 on
    // are refused although earlier parts can arrive.
    const Case cases[] = {
        {"ends before the size the server reported", 1'500'000, {}, "read failed: /srv/f: the file ended after 1000000 of the 1500000 bytes the server reported"},
        {"a read refused midway", {}, 600'000, "read failed: /srv/f: Failure: read refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        SftpFixture fixture;
        FakeSftpServer server({.file = bytes_of(1'000'000), .reported_size = c.reported_size, .fail_reads_from = c.fail_reads_from});
        auto connection = connect_to(server, fixture.connections);
        // The listed size is the true one, so what fails the download is the server's behaviour
        // and not the caller's number.
        auto done = run_task(sftp_download_file(fixture.app, *connection, "fake", "/srv/f", (dir.path() / "f").string(), 1'000'000, 1, 1));
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), c.error);
        // Neither the target nor a partial file may remain, as either could be taken for a
        // complete download.
        EXPECT_TRUE(files_in(dir.path()).empty());
    }
}

TEST(TransferFake, AnUploadTheServerFailsSaysWhyOnceAndLeavesNoTemporaryName) {
    struct Case {
        const char* name;
        FakeSftpScript script;
        const char* error;  // after "<label>: /srv/f"
    };
    const Case cases[] = {
        // The server may still make the file after the answer was given up on.
        {"a create that times out", {.silent_types = {fxp::open}}, "create remote: /srv/f: Timeout"},
        {"a write refused, as on a full disk", {.fail_writes = true}, "write failed: /srv/f: Failure"},
        // Sent behind the writes before their answers: the file is still never given its name.
        {"the mode refused once every write is taken", {.refused_types = {fxp::fsetstat}}, "set permissions failed: /srv/f: Failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::ofstream(dir.path() / "f") << "contents";
        SftpFixture fixture;
        FakeSftpServer server(c.script);
        // The short limit is for the create that gets no answer. The other two cases are refused
        // outright.
        auto connection = connect_to(server, fixture.connections, std::chrono::milliseconds(300));
        auto done = run_task(sftp_upload_file(fixture.app, *connection, "fake", (dir.path() / "f").string(), "/srv/f", 8, 1, 1));
        ASSERT_FALSE(done);
        // Full equality also shows that nothing was added about a leftover file, since the removal
        // was answered.
        EXPECT_EQ(done.error(), c.error);
        const auto opened = server.opened_paths();
        // The upload must not retry under another name, and the index below needs this one entry.
        ASSERT_EQ(opened.size(), 1u);
        // The target was not opened, so a failure at this point cannot have damaged an existing
        // file there.
        EXPECT_NE(opened[0], "/srv/f");
        EXPECT_EQ(server.removed_paths(), opened) << "the temporary name is removed";
    }
}

TEST(TransferFake, AFolderDownloadCopiesAroundAFolderItCannotRead) {
    test::TempDir dir;
    SftpFixture fixture;
    // A trailing slash marks an entry as a folder. Of the three entries, one is a file, one a
    // folder that refuses to be read, and one a readable folder.
    FakeSftpServer server({.file = "data", .dir_batches = {{"a", "locked/", "open/"}}, .unreadable_dirs = {"/top/locked"}, .stat_permissions = 040755});
    connect_to(server, fixture.connections);
    const auto local = dir.path() / "got";
    auto result = run_command(sftp_download, fixture, {{"id", "fake"}, {"remote", "/top"}, {"local", local.string()}});
    ASSERT_FALSE(result);
    // The unreadable folder counts as one failure, while a and open still arrive.
    EXPECT_EQ(result.error(), "1 file(s) failed — read_dir: /top/locked: Permission denied");
    EXPECT_EQ(read_file(local / "a"), "data");
    EXPECT_TRUE(fs::is_directory(local / "open"));

    // The window lists it among the files that failed.
    std::vector<Json> done;
    for (const auto& e : fixture.recorder.events()) {
        if (e.event == "sftp-file-done") done.push_back(e.payload);
    }
    // One event is for the folder that failed and one for the file that arrived. The readable
    // folder gets none. The size is asserted first because the checks below index into the list.
    ASSERT_EQ(done.size(), 2u);
    // The folder's failure is reported ahead of the file's result.
    EXPECT_EQ(done[0]["name"], "locked");
    EXPECT_EQ(done[0]["error"], "read_dir: /top/locked: Permission denied");
    EXPECT_EQ(done[1]["name"], "a");
    EXPECT_EQ(done[1]["ok"], true);

    // The folder asked for itself is the one thing that must be readable.
    FakeSftpServer closed({.unreadable_dirs = {"/top"}, .stat_permissions = 040755});
    // A fresh fixture gives the second server its own manager and recorder, so the id "fake" can
    // be used again.
    SftpFixture again;
    connect_to(closed, again.connections);
    auto top = run_command(sftp_download, again, {{"id", "fake"}, {"remote", "/top"}, {"local", local.string()}});
    ASSERT_FALSE(top);
    // No count comes first here: the command as a whole fails, not one item within it.
    EXPECT_EQ(top.error(), "read_dir: /top: Permission denied");
}

TEST(TransferFake, AFolderUploadSaysWhyAFolderCouldNotBeMade) {
    test::TempDir dir;
    const auto tree = dir.path() / "tree";
    // One file lies at the top and one inside the folder that will be refused, so just the second
    // should fail.
    fs::create_directories(tree / "sub");
    std::ofstream(tree / "top.txt") << "top";
    std::ofstream(tree / "sub" / "in.txt") << "in";

    // The server's own answer, not the "No such file" of a create inside it.
    SftpFixture fixture;
    FakeSftpServer server({.refused_mkdirs = {"/srv/base/sub"}});
    connect_to(server, fixture.connections);
    auto result = run_command(sftp_upload, fixture, {{"id", "fake"}, {"local", tree.string()}, {"remote", "/srv/base"}});
    ASSERT_FALSE(result);
    // The one failure is in.txt, reported with the reason its folder is missing. The file top.txt
    // is not counted, so it went through.
    EXPECT_EQ(result.error(), "1 file(s) failed — mkdir /srv/base/sub: Permission denied");

    SftpFixture again;
    FakeSftpServer refused({.refused_mkdirs = {"/srv/base"}});
    connect_to(refused, again.connections);
    auto base = run_command(sftp_upload, again, {{"id", "fake"}, {"local", tree.string()}, {"remote", "/srv/base"}});
    ASSERT_FALSE(base);
    // When the base folder is refused the command ends with that answer alone, without a count of
    // files.
    EXPECT_EQ(base.error(), "mkdir /srv/base: Permission denied");
    // No file was opened on the server, so the upload stopped before trying files that had nowhere
    // to go.
    EXPECT_EQ(std::ranges::count(refused.request_types(), fxp::open), 0);
}

TEST(TransferFake, AListingOverTheCapFailsWithTheLimit) {
    SftpFixture fixture;
    // Each answer brings 1000 entries and the listing has no end. A hundred answers reach 100,000
    // entries and the next one passes the cap, without which the read would not finish.
    FakeSftpServer server({.endless_batch = 1000});
    connect_to(server, fixture.connections);
    auto listed = run_command(sftp_list, fixture, {{"id", "fake"}, {"path", "/huge"}});
    ASSERT_FALSE(listed);
    // The "read_dir: " label comes from the command. The client's own error below is the same text
    // without it.
    EXPECT_EQ(listed.error(), "read_dir: Limit exceeded: more than 100000 entries in the folder");
    // Every caller of the folder read meets the same cap.
    auto read = run_task(SftpClient(*run_task(detail::start_session(server.engine()))).read_dir("/huge"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Limit exceeded: more than 100000 entries in the folder");
}

}  // namespace
}  // namespace quorvane::sftp
