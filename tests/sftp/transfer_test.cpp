// Uploads and downloads of files and folders through the commands, against a real sshd whose
// internal-sftp works on this machine's own disk, so both ends can be looked at directly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <random>
#include <set>

#include "sftp/transfer.h"
#include "sftp_rig.h"
#include "socket_file.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/run_program.h"
#include "util/every_window.h"

namespace quorvane::sftp {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The generator is seeded with the size, so a given size produces the same bytes on each run and a
// failure can be repeated. Files of different sizes start from different seeds. The unnamed stream
// closes at the end of its statement, so the whole file is on disk when this returns.
void write_random(const fs::path& p, std::size_t bytes) {
    std::mt19937_64 random(bytes);
    std::string data(bytes, '\0');
    for (auto& c : data) c = static_cast<char>(random());
    std::ofstream(p, std::ios::binary) << data;
}

// Only the last extension counts, so ".f0.0123456789abcdef.qvpart" is found and "f0.qvpart.txt" is
// not. The search goes down into subfolders, and the folder has to exist, because the iterator
// throws when it cannot open it.
bool any_partial_file_in(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.path().extension() == ".qvpart") return true;
    }
    return false;
}

// The parameter is the sftp subsystem handed to sshd, so each test body runs against each server
// in turn. GoogleTest builds a new fixture per test, which gives each one its own connection,
// folders and recorded events.
class Transfers : public ::testing::TestWithParam<const char*> {
protected:
    // A refusal as the server words it: OpenSSH's sends the code's own name, which is said once;
    // the other sends the system's text after it.
    std::string refusal(const std::string& code, const std::string& system_text) const {
        // The string_view makes this a comparison of text rather than of pointers. For example,
        // refusal("Failure", "Is a directory") is "Failure" for internal-sftp and "Failure: Is a
        // directory" for the other server.
        return std::string_view(GetParam()) == "internal-sftp" ? code : code + ": " + system_text;
    }
    // Goes through the command, so argument handling and the listing of folders are tested too.
    // The remote path is a plain string so that a test can pass odd spellings, such as a trailing
    // "//", unchanged.
    command::Result upload(const fs::path& local, const std::string& remote) {
        return rig.call(sftp_upload, {{"id", id}, {"local", local.string()}, {"remote", remote}});
    }
    command::Result download(const std::string& remote, const fs::path& local) {
        return rig.call(sftp_download, {{"id", id}, {"remote", remote}, {"local", local.string()}});
    }
    // Keeps the recorded order and drops all other events, so tests may rely on positions: the
    // last entry of a finished transfer is its sftp-file-done, and the one before it is its final
    // progress.
    std::vector<test::RecordedEvent> transfer_events() {
        std::vector<test::RecordedEvent> found;
        for (auto& e : rig.fixture.recorder.events()) {
            if (e.event == "sftp-progress" || e.event == "sftp-file-done") found.push_back(std::move(e));
        }
        return found;
    }
    // Payloads only, in the order the files finished. The recorder keeps events from earlier
    // transfers of the same test, so a test that runs several has to skip those it has already
    // seen.
    std::vector<Json> file_done_events() {
        std::vector<Json> found;
        for (auto& e : transfer_events()) {
            if (e.event == "sftp-file-done") found.push_back(e.payload);
        }
        return found;
    }

    // Declaration order matters here: the initializer of id connects through rig, so rig has to
    // come first.
    SftpRig rig{test::SshdOptions{.sftp_subsystem = GetParam()}};
    std::string id = rig.connect();
    TempDir local_dir;
    TempDir remote_dir;
};

// Lists the keys in the object's own order. The expected lists in the tests are not alphabetical,
// so they match only if the payload keeps the order in which its keys were inserted.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST_P(Transfers, AFileGoesUpAndComesBackWholeWithItsEventsInOrder) {
    // Deliberately not a round number of blocks: 4882 blocks of 1024 bytes make 4,999,168, which
    // leaves 832 over. A last block that is cut short or padded would show in the comparison of
    // contents.
    const std::size_t size = 5'000'000;
    write_random(local_dir.path() / "original.bin", size);
    const auto remote = (remote_dir.path() / "up.bin").string();
    ASSERT_EQ(*upload(local_dir.path() / "original.bin", remote), Json(nullptr));
    ASSERT_EQ(*download(remote, local_dir.path() / "back.bin"), Json(nullptr));

    EXPECT_EQ(read_file(remote), read_file(local_dir.path() / "original.bin"));
    EXPECT_EQ(read_file(local_dir.path() / "back.bin"), read_file(local_dir.path() / "original.bin"));
    EXPECT_FALSE(any_partial_file_in(remote_dir.path()));
    EXPECT_FALSE(any_partial_file_in(local_dir.path()));

    auto events = transfer_events();
    // Both transfers have been recorded in one list by now, so it is split by direction before
    // positions are checked.
    for (const char* dir : {"up", "down"}) {
        SCOPED_TRACE(dir);
        std::vector<test::RecordedEvent> mine;
        for (const auto& e : events) {
            if (e.payload["dir"] == dir) mine.push_back(e);
        }
        // Three is the least a whole transfer can send: progress at zero, progress at the full
        // size, and the closing event. With fewer, the first and last progress checked below could
        // be the same event.
        ASSERT_GE(mine.size(), 3u);
        const auto& first = mine.front().payload;
        EXPECT_EQ(keys_of(first), (std::vector<std::string>{"id", "name", "dir", "done", "total", "index", "count"}));
        // The total is known before any byte has moved, and index counts from 1. Both directions
        // report "up.bin", since a download is named after the remote file and not after the local
        // "back.bin".
        EXPECT_EQ(first, (Json{{"id", id}, {"name", "up.bin"}, {"dir", dir}, {"done", 0}, {"total", size}, {"index", 1}, {"count", 1}}));
        // The entry just before the closing event has to report the full size, so a progress bar
        // reaches its end before the file is declared done.
        const auto& last_progress = mine[mine.size() - 2];
        EXPECT_EQ(last_progress.event, "sftp-progress");
        EXPECT_EQ(last_progress.payload["done"], size);
        EXPECT_EQ(last_progress.payload["total"], size);
        const auto& done = mine.back();
        EXPECT_EQ(done.event, "sftp-file-done");
        EXPECT_EQ(keys_of(done.payload), (std::vector<std::string>{"id", "name", "dir", "size", "ok", "error"}));
        EXPECT_EQ(done.payload, (Json{{"id", id}, {"name", "up.bin"}, {"dir", dir}, {"size", size}, {"ok", true}, {"error", ""}}));
        for (const auto& e : mine) EXPECT_EQ(e.window, every_window);
    }
}

TEST_P(Transfers, AFolderTreeGoesUpWithoutLinksOrEmptyFoldersAndComesBackTheSame) {
    const auto tree = local_dir.path() / "tree";
    fs::create_directories(tree / "a" / "b");
    fs::create_directories(tree / "empty");
    std::ofstream(tree / "a" / "b" / "c.txt") << "see";
    std::ofstream(tree / "a" / "d.txt") << "dee";
    // The link leads to a regular file, so an upload that followed links would send a third file
    // and the count of 2 checked further down would be wrong.
    fs::create_symlink(tree / "a" / "d.txt", tree / "link");
    const auto base = remote_dir.path() / "base";

    // The contents of the tree land directly in base, not in base/tree, and the two extra slashes
    // change nothing about where they go.
    ASSERT_EQ(*upload(tree, base.string() + "//"), Json(nullptr));
    EXPECT_EQ(read_file(base / "a" / "b" / "c.txt"), "see");
    EXPECT_EQ(read_file(base / "a" / "d.txt"), "dee");
    // symlink_status looks at the entry itself. Plain exists would follow a link, and would also
    // say no for a link that was copied but leads nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "link")));
    EXPECT_FALSE(fs::exists(base / "empty"));

    const auto back = local_dir.path() / "back";
    ASSERT_EQ(*download(base.string() + "/", back), Json(nullptr));
    // The copy is compared with base and not with the original tree, because the link and the
    // empty folder were left behind on the way up. diff exits with 0 only when it finds no
    // difference, and its output is printed otherwise.
    auto diff = test::run_program({"/usr/bin/diff", "-r", base.string(), back.string()}, "");
    EXPECT_EQ(diff.exit_code, 0) << diff.out << diff.err;

    // Both listed the tree before moving a byte: each file knows its place in the batch.
    std::set<std::uint64_t> indexes;
    for (const auto& e : transfer_events()) {
        // The two files are c.txt and d.txt. A file sends several progress events with the same
        // index, so a set is used to reduce them to one entry each, and the order in which the
        // files ran does not matter.
        if (e.event != "sftp-progress" || e.payload["dir"] != "down") continue;
        EXPECT_EQ(e.payload["count"], 2);
        indexes.insert(e.payload["index"].get<std::uint64_t>());
    }
    EXPECT_EQ(indexes, (std::set<std::uint64_t>{1, 2}));
}

TEST_P(Transfers, CancelDuringALargeUploadFailsThatFileAndLeavesNoPartialFile) {
    const auto folder = local_dir.path() / "big";
    fs::create_directories(folder);
    // 50u << 20 is 52,428,800 bytes, enough for progress to be reported well before the file is
    // complete, so the cancel lands in the middle of it.
    write_random(folder / "big.bin", 50u << 20);
    // Set from the event path, as the page's cancel button would, once bytes are moving.
    rig.fixture.recorder.on_event = [this](std::string_view event, const Json& payload) {
        // The opening event has done at 0 and is passed over, so the cancel comes only after data
        // has been sent. The name is tested first because an sftp-file-done payload has no "done"
        // to read.
        if (event == "sftp-progress" && payload["done"].get<std::uint64_t>() > 0) rig.connections.set_cancel(id, true);
    };
    auto result = upload(folder, (remote_dir.path() / "dest").string());
    ASSERT_FALSE(result);
    // A folder upload reports a summary, the number of failed files followed by a reason. The
    // event for the file itself, checked below, carries the bare reason "cancelled".
    EXPECT_EQ(result.error(), "1 file(s) failed — cancelled");
    EXPECT_FALSE(any_partial_file_in(remote_dir.path()));
    EXPECT_FALSE(fs::exists(remote_dir.path() / "dest" / "big.bin"));
    auto done = file_done_events();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["error"], "cancelled");
    EXPECT_EQ(done[0]["ok"], false);

    // A cancel left set does not stop the next transfer.
    std::ofstream(folder / "small.txt") << "small";
    // The hook has to go before the next upload, or it would set the cancel again at the first
    // progress above zero and the test would say nothing about the flag left from before.
    rig.fixture.recorder.on_event = nullptr;
    EXPECT_EQ(*upload(folder / "small.txt", (remote_dir.path() / "small.txt").string()), Json(nullptr));
}

// Every file of `to` is the one of the same name in `from`, whole; the names there.
std::set<std::string> whole_copies_in(const fs::path& to, const fs::path& from) {
    // A leftover partial file is caught here as well, since its name does not exist in the source
    // folder. The contents are compared inside EXPECT_TRUE so that a mismatch prints the file name
    // and not the raw bytes.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(to)) {
        const auto name = e.path().filename().string();
        EXPECT_TRUE(fs::exists(from / name)) << name;
        std::ifstream a(e.path(), std::ios::binary), b(from / name, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(a), {}) == std::string(std::istreambuf_iterator<char>(b), {})) << name;
        names.insert(name);
    }
    return names;
}

TEST_P(Transfers, CancelAmongManySmallFilesInFlightLeavesEachWholeOrAbsent) {
    const auto source = local_dir.path() / "many";
    fs::create_directories(source);
    constexpr int files = 60;
    // Sizes run from 1,000 bytes for f0 to 1000 + 997 * 59 = 59,823 for f59. No two are equal, so
    // content stored under another file's name would be noticed.
    for (int i = 0; i < files; ++i) write_random(source / ("f" + std::to_string(i)), 1000 + 997 * i);
    const auto remote = remote_dir.path() / "many";
    const auto back = local_dir.path() / "back";
    // Set from the event path, as the page's cancel button would, while files are in flight.
    auto cancel_after_five = [this] {
        // The hook outlives this helper, so it shares ownership of the counter. The counter is
        // atomic so that it holds even if events arrive from several threads, and testing for
        // exactly 5 sets the cancel once. Each call starts a new count for its leg.
        auto finished = std::make_shared<std::atomic<int>>(0);
        rig.fixture.recorder.on_event = [this, finished](std::string_view event, const Json&) {
            if (event == "sftp-file-done" && ++*finished == 5) rig.connections.set_cancel(id, true);
        };
    };
    struct Leg {
        const char* name;
        std::function<command::Result()> run;
        fs::path from, to;
    };
    const Leg legs[] = {
        {"up", [&] { return upload(source, remote.string()); }, source, remote},
        {"down", [&] { return download(remote.string(), back); }, remote, back},
    };
    for (const auto& leg : legs) {
        SCOPED_TRACE(leg.name);
        // The download starts from a whole copy on the server.
        if (std::string_view(leg.name) == "down") {
            rig.fixture.recorder.on_event = nullptr;
            // The cancelled upload left only some of the files on the server. They are cleared
            // away and sent again with the hook off, so the download has all 60 to choose from.
            fs::remove_all(remote);
            ASSERT_EQ(*upload(source, remote.string()), Json(nullptr));
        }
        // Marks where this leg's events begin. For the download, the events of the cancelled
        // upload and of the 60 files sent again lie before this point and are cut off below.
        const auto earlier = file_done_events().size();
        cancel_after_five();
        auto result = leg.run();
        ASSERT_FALSE(result);
        // How many files fail depends on how many were in flight at the cancel, so only the text
        // after the number is checked.
        EXPECT_NE(result.error().find(" file(s) failed — cancelled"), std::string::npos) << result.error();
        // Each file that said it arrived is there whole; no other, and nothing half-written.
        const auto arrived = whole_copies_in(leg.to, leg.from);
        std::set<std::string> said_ok;
        auto done = file_done_events();
        done.erase(done.begin(), done.begin() + static_cast<std::ptrdiff_t>(earlier));
        for (const auto& d : done) {
            if (d["ok"] == true) said_ok.insert(d["name"].get<std::string>());
        }
        // Equal sets rule out both mistakes: a file that is there without having been reported as
        // ok, and a file reported as ok that is not there.
        EXPECT_EQ(arrived, said_ok);
        // Files that had not been started when the cancel came send no closing event, so there
        // have to be fewer than 60.
        EXPECT_LT(done.size(), static_cast<std::size_t>(files));
    }
}

TEST_P(Transfers, AFullLocalDiskFailsTheDownloadAndRemovesThePartialFile) {
    write_random(remote_dir.path() / "five.bin", 5'000'000);
    const auto target = local_dir.path() / "five.bin";
    command::Result result;
    {
        // The limit is 1,048,576 bytes, so a download of 5,000,000 fails part of the way through,
        // after data has been written. The block ends the limit before the results are checked.
        test::FileSizeLimit limit(1 << 20);
        result = download((remote_dir.path() / "five.bin").string(), target);
    }
    ASSERT_FALSE(result);
    // The message names the file the user asked for, not the temporary one that was being written.
    EXPECT_EQ(result.error(), "write failed: " + target.string() + ": File too large (os error 27)");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(any_partial_file_in(local_dir.path()));
}

TEST_P(Transfers, AFolderOfFilesNamedLikePartialFilesArrivesWholeBothWays) {
    // Names a transfer could once have taken for its own partial files, and names like its
    // hidden ones now.
    const auto tree = local_dir.path() / "tree";
    fs::create_directories(tree / "sub");
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const auto name = "f" + std::to_string(i);
        // Four names for each number, 80 files in all. For i = 0 they are f0, f0.qvpart,
        // .f0.qvpart and .f0.0123456789abcdef.qvpart. Each holds its own name as content, so two
        // files that got swapped or merged would be seen.
        for (const auto& n : {name, name + ".qvpart", "." + name + ".qvpart", "." + name + ".0123456789abcdef.qvpart"}) {
            std::ofstream(tree / n) << "contents of " << n;
            names.insert(n);
        }
    }
    std::ofstream(tree / "sub" / "f0") << "in sub";
    std::ofstream(tree / "sub" / "f0.qvpart") << "in sub, partial";
    const auto base = remote_dir.path() / "base";
    ASSERT_EQ(*upload(tree, base.string()), Json(nullptr));
    const auto back = local_dir.path() / "back";
    ASSERT_EQ(*download(base.string(), back), Json(nullptr));

    for (const auto& folder : {base, back}) {
        SCOPED_TRACE(folder.string());
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.is_regular_file()) found.insert(e.path().filename().string());
        }
        // The exact set of names is compared because any_partial_file_in is no help here: the
        // files themselves end in .qvpart. A real leftover would show up as one name too many.
        EXPECT_EQ(found, names);
        for (const auto& n : names) EXPECT_EQ(read_file(folder / n), "contents of " + n);
        EXPECT_EQ(read_file(folder / "sub" / "f0"), "in sub");
        EXPECT_EQ(read_file(folder / "sub" / "f0.qvpart"), "in sub, partial");
    }
    for (const auto& done : file_done_events()) EXPECT_EQ(done["ok"], true) << done;
}

TEST_P(Transfers, PermissionBitsAreKeptBothWays) {
    // What a new local file gets is the process's umask's to say, as with any program.
    const auto old_umask = ::umask(022);
    // One mode is narrower than the usual default and one has execute bits, 0600 and 0755. A umask
    // of 022 takes nothing from either, so a correct copy matches exactly.
    const std::pair<const char*, fs::perms> cases[] = {
        {"secret", fs::perms::owner_read | fs::perms::owner_write},
        {"script", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec},
    };
    const auto tree = local_dir.path() / "tree";
    fs::create_directories(tree);
    for (const auto& [name, mode] : cases) {
        std::ofstream(tree / name) << name;
        fs::permissions(tree / name, mode);
    }
    ASSERT_EQ(*upload(tree / "secret", (remote_dir.path() / "secret").string()), Json(nullptr));
    ASSERT_EQ(*upload(tree / "script", (remote_dir.path() / "script").string()), Json(nullptr));
    // The same two files travel once on their own and once inside a folder, so modes are checked
    // for single transfers and for batches.
    ASSERT_EQ(*upload(tree, (remote_dir.path() / "folder").string()), Json(nullptr));
    for (const char* name : {"secret", "script"}) {
        ASSERT_EQ(*download((remote_dir.path() / name).string(), local_dir.path() / name), Json(nullptr));
    }
    ASSERT_EQ(*download((remote_dir.path() / "folder").string(), local_dir.path() / "folder"), Json(nullptr));
    ::umask(old_umask);

    for (const auto& [name, mode] : cases) {
        SCOPED_TRACE(name);
        // Four copies for each file: on the server and back here, each both alone and from the
        // folder.
        for (const auto& copy : {remote_dir.path() / name, remote_dir.path() / "folder" / name, local_dir.path() / name,
                                 local_dir.path() / "folder" / name}) {
            EXPECT_EQ(fs::status(copy).permissions(), mode) << copy;
        }
    }
}

TEST_P(Transfers, ASourceThatIsNoRegularFileIsRefusedAtOnce) {
    // Opening a FIFO without a writer, or reading a device, would never end.
    const auto fifo = local_dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& source : {fifo, fs::path("/dev/zero")}) {
        SCOPED_TRACE(source.string());
        auto result = upload(source, (remote_dir.path() / "target").string());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "read local failed: " + source.string() + ": not a regular file");
    }
    // The refusal comes before anything is made on the server, so not even an empty target or a
    // temporary file is left there.
    EXPECT_TRUE(fs::is_empty(remote_dir.path()));
}

TEST_P(Transfers, FailuresNameThePathAndTheServersReasonOnce) {
    // The per-file functions are called directly here. The download command looks the remote file
    // up first and would stop at "stat remote", so the "open remote" failure could not be reached
    // through it.
    auto connection = *rig.connections.get_sftp_connection(id);
    auto up = test::run_task(sftp_upload_file(rig.app, *connection, id, (local_dir.path() / "missing.bin").string(),
                                              (remote_dir.path() / "t.bin").string(), 0, 1, 1));
    ASSERT_FALSE(up);
    EXPECT_EQ(up.error(), "read local failed: " + (local_dir.path() / "missing.bin").string() + ": No such file or directory (os error 2)");
    auto down = test::run_task(sftp_download_file(rig.app, *connection, id, (remote_dir.path() / "missing.bin").string(),
                                                  (local_dir.path() / "t.bin").string(), 0, 1, 1));
    ASSERT_FALSE(down);
    const auto no_such_file = refusal("No such file", "No such file or directory");
    EXPECT_EQ(down.error(), "open remote: " + (remote_dir.path() / "missing.bin").string() + ": " + no_such_file);
    auto stat = download((remote_dir.path() / "missing.bin").string(), local_dir.path() / "t.bin");
    EXPECT_EQ(stat.error(), "stat remote: " + (remote_dir.path() / "missing.bin").string() + ": " + no_such_file);
    // Only the last folder of the path is made, so a missing parent is an error. The local folder
    // is empty at this point, which shows that the destination is made even when there is nothing
    // to send.
    auto into_missing = upload(local_dir.path(), (remote_dir.path() / "no" / "such" / "folder").string());
    EXPECT_EQ(into_missing.error(), "mkdir " + (remote_dir.path() / "no" / "such" / "folder").string() + ": " + no_such_file);

    EXPECT_TRUE(fs::is_empty(remote_dir.path()));
    EXPECT_TRUE(fs::is_empty(local_dir.path()));
    auto done = file_done_events();
    // Two of the four failures have a closing event, those from the per-file functions. The failed
    // stat and the failed mkdir stop the command before any file begins.
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0]["error"], up.error());
    EXPECT_EQ(done[1]["error"], down.error());
}

TEST_P(Transfers, AnUploadReplacesAFileButNeverRemovesWhatItCannotReplace) {
    std::ofstream(local_dir.path() / "new.txt") << "new";
    std::ofstream(remote_dir.path() / "old.txt") << "old contents";
    // The new content is shorter on purpose: writing "new" over "old contents" without replacing
    // or truncating it would leave "new contents".
    ASSERT_EQ(*upload(local_dir.path() / "new.txt", (remote_dir.path() / "old.txt").string()), Json(nullptr));
    EXPECT_EQ(read_file(remote_dir.path() / "old.txt"), "new");

    // A folder in the way: the rename fails, and the folder stays as it was, with no partial
    // file beside it.
    fs::create_directories(remote_dir.path() / "taken" / "inside");
    auto onto_folder = upload(local_dir.path() / "new.txt", (remote_dir.path() / "taken").string());
    ASSERT_FALSE(onto_folder);
    // The data was accepted and only the last step failed, since the temporary file is renamed
    // onto the target after it has been written.
    EXPECT_EQ(onto_folder.error(), "finalize (rename): " + (remote_dir.path() / "taken").string() + ": " + refusal("Failure", "Is a directory"));
    EXPECT_TRUE(fs::is_directory(remote_dir.path() / "taken" / "inside"));
    EXPECT_FALSE(any_partial_file_in(remote_dir.path()));
}

TEST_P(Transfers, AnUploadOverALinkWritesTheFileItLeadsToAndTheLinkStays) {
    std::ofstream(local_dir.path() / "new.conf") << "new";
    fs::create_directories(remote_dir.path() / "real");
    std::ofstream(remote_dir.path() / "real" / "app.conf") << "old";
    const auto link = remote_dir.path() / "app.conf";
    // The link is relative and is resolved from the folder it lies in. The check of read_symlink
    // below makes sure its text was not rewritten as an absolute path.
    fs::create_symlink("real/app.conf", link);
    ASSERT_EQ(*upload(local_dir.path() / "new.conf", link.string()), Json(nullptr));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/app.conf");
    EXPECT_EQ(read_file(remote_dir.path() / "real" / "app.conf"), "new");
    EXPECT_FALSE(any_partial_file_in(remote_dir.path()));
}

TEST_P(Transfers, ASocketInAFolderIsAFileToFetchNotAFolderToEnter) {
    // Its mode 0140000 shares the folder bit 0040000; only the whole file-type field tells them apart.
    const auto folder = remote_dir.path() / "with-socket";
    fs::create_directories(folder);
    std::ofstream(folder / "a.txt") << "a";
    test::SocketFile socket(folder / "sock");

    auto result = download(folder.string(), local_dir.path() / "got");
    ASSERT_FALSE(result);
    // The socket is tried as a file and fails to open. The system's reason at the end is left
    // open. The failure does not stop the batch: a.txt still arrives.
    EXPECT_TRUE(result.error().starts_with("1 file(s) failed — open remote: " + (folder / "sock").string() + ": ")) << result.error();
    EXPECT_EQ(read_file(local_dir.path() / "got" / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(local_dir.path() / "got" / "sock"));
}

// A user held to the files' modes: root is not, so as root the sshd's own test user logs in.
class TransfersHeldToModes : public ::testing::TestWithParam<const char*> {
protected:
    SftpRig rig{test::SshdOptions{.sftp_subsystem = GetParam()}, ::geteuid() == 0 ? Login::test_user : Login::own_user};
    std::string id = rig.connect();
    TempDir local_dir;
    TempDir remote_dir;
};

TEST_P(TransfersHeldToModes, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    std::ofstream(local_dir.path() / "app.conf") << "new settings";
    // Lets a login other than the folder's owner pass through to the folder below it. The modes
    // are set explicitly because the umask would otherwise narrow them.
    fs::permissions(remote_dir.path(), fs::perms(0755));
    const auto folder = remote_dir.path() / "etc";
    fs::create_directories(folder);
    const auto target = folder / "app.conf";
    std::ofstream(target) << "old";
    fs::permissions(target, fs::perms(0666));
    // With 0555 no new entry can be made in the folder, while the file with 0666 can still be
    // written. That leaves writing in place as the only way.
    fs::permissions(folder, fs::perms(0555));
    auto done = rig.call(sftp_upload, {{"id", id}, {"local", (local_dir.path() / "app.conf").string()}, {"remote", target.string()}});
    // Restored before the first assertion, so that an early return does not leave a folder whose
    // contents an ordinary user cannot delete.
    fs::permissions(folder, fs::perms(0755));
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file(target), "new settings");
    EXPECT_EQ(test::mode_of(target), 0666u) << "a file written over keeps its mode";
    // One entry means that app.conf is alone and no temporary file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    std::optional<Json> finished;
    for (const auto& e : rig.fixture.recorder.events()) {
        if (e.event == "sftp-file-done") finished = e.payload;
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ((*finished)["ok"], true);
    // The transfer counts as a success, but the note tells the user that an interruption could
    // have left the file half written.
    EXPECT_EQ((*finished)["note"], "written in place, not atomically: its folder takes no temporary file");

    // A file the user may not write either still fails with the folder's refusal.
    fs::permissions(target, fs::perms(0444));
    fs::permissions(folder, fs::perms(0555));
    auto refused = rig.call(sftp_upload, {{"id", id}, {"local", (local_dir.path() / "app.conf").string()}, {"remote", target.string()}});
    fs::permissions(folder, fs::perms(0755));
    ASSERT_FALSE(refused);
    // Only the start is compared, because one server adds the system's text after its own wording.
    EXPECT_TRUE(refused.error().starts_with("create remote: " + target.string() + ": Permission denied")) << refused.error();
}

// Without these lines the parameterized tests above would have no servers to run against.
INSTANTIATE_TEST_SUITE_P(Servers, TransfersHeldToModes, ::testing::ValuesIn(sftp_servers), sftp_server_name);

INSTANTIATE_TEST_SUITE_P(Servers, Transfers, ::testing::ValuesIn(sftp_servers), sftp_server_name);

}  // namespace
}  // namespace quorvane::sftp
