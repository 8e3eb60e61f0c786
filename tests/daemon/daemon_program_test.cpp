// The real daemon program with a probe client on its real socket.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <thread>

#include "daemon/probe_client.h"
#include "support/build_paths.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

// Masking with 0777 leaves only the permission bits, so a private folder reads "700" whatever its
// file type. A failed stat gives "missing", which makes a comparison fail with a readable message.
std::string mode_of(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%o", st.st_mode & 0777);
    return text;
}

// The search resumes one character after the start of the last hit, so overlapping matches count
// too: "aa" occurs twice in "aaa".
std::size_t count(const std::string& haystack, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// Attaches and reads exactly the replay the answer announces. Output still on its way from an
// earlier attach comes before the answer and is dropped; afterwards `output` holds only what
// followed the replay.
std::optional<std::pair<proto::event::Attached, std::string>> attach_and_replay(ProbeClient& probe, const std::string& id,
                                                                                std::optional<std::uint64_t> since) {
    probe.send(id, proto::request::Attach{since});
    auto attached = probe.wait<proto::event::Attached>();
    if (!attached) return std::nullopt;
    probe.output(id).clear();
    // Both are positions in the session's whole output stream, so their difference is the length
    // of the replay: from 100 up to position 500 announces 400 bytes.
    const auto replay_bytes = static_cast<std::size_t>(attached->position - attached->from);
    while (probe.output(id).size() < replay_bytes) {
        if (!probe.next_frame()) return std::nullopt;
    }
    // Frames need not end where the replay does, so the last one read may carry live output as
    // well. Cutting at the announced length keeps that output in the probe's buffer, where callers
    // can still count it.
    std::string replay = probe.output(id).substr(0, replay_bytes);
    probe.output(id).erase(0, replay_bytes);
    return std::pair{*attached, std::move(replay)};
}

// Polls until the process has gone; the guard only keeps a broken kill from hanging the test.
bool gone_soon(pid_t pid) {
    for (int i = 0; i < 250 && process_alive(pid); ++i) std::this_thread::sleep_for(20ms);
    return !process_alive(pid);
}

// Types a line and reads the numbers the shell printed between two markers.
std::vector<pid_t> shell_pids(ProbeClient& probe, const std::string& id, const std::string& command) {
    probe.output(id).clear();
    // The terminal echoes the typed line, so the marker is split by quotes: the echo shows PI''DS
    // and only the printed result contains PIDS. The command stands in double quotes so that the
    // shell expands $$ and $(...) in it.
    probe.send_input(id, "printf 'PI''DS<%s>\\n' \"" + command + "\"\n");
    // The terminal turns the printed newline into \r\n. The echoed line has a backslash and an n
    // after its '>', so it cannot end this wait early.
    if (!probe.wait_output(id, ">\r\n")) return {};
    std::vector<pid_t> pids;
    const std::string& out = probe.output(id);
    auto open = out.find("PIDS<");
    auto close = out.find('>', open);
    // The 5 is the length of "PIDS<". For "PIDS<12 34>" open is 0 and close is 10, which leaves
    // the five characters "12 34".
    std::string list = out.substr(open + 5, close - open - 5);
    for (std::size_t at = 0; at < list.size();) {
        auto end = list.find(' ', at);
        // For the last number find returns npos; the huge length that results is cut by substr to
        // the end of the list. "12 34" gives 12 with end at 2, then 34 with no end, and the loop
        // stops.
        pids.push_back(static_cast<pid_t>(std::stol(list.substr(at, end - at))));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return pids;
}

// A home of the test's own and the real daemon program in it, started on first use so that a test
// may first lay out what the program finds.
class DaemonProgram : public ::testing::Test {
protected:
    DaemonProcess& daemon() {
        // Any call that needs the program starts it, client() included, so a test has to prepare
        // files and folder modes before its first call of daemon(), client() or greeted().
        if (!daemon_) daemon_.emplace();
        return *daemon_;
    }
    // A new client on the daemon's socket, gone with the test.
    ProbeClient& client() { return clients_.emplace_back(daemon().socket()); }
    // A new client that has said hello and been answered.
    ProbeClient& greeted() {
        ProbeClient& probe = client();
        probe.send("", proto::request::Hello{});
        // An ASSERT would return without a value, which a function returning a reference cannot
        // do, so a missing answer is recorded here and the test carries on.
        EXPECT_TRUE(probe.wait<proto::event::Hello>()) << "the daemon did not answer hello";
        return probe;
    }

    // Declared before the daemon and the clients, so it is built first and destroyed last: clients
    // go, then the daemon, then the folder they used.
    TempHome home;

private:
    std::optional<DaemonProcess> daemon_;
    // Tests hold references to several clients at once. A deque keeps them valid when another
    // client is added at the end, while a vector could move its elements.
    std::deque<ProbeClient> clients_;
};

TEST_F(DaemonProgram, FolderAndSocketArePrivateAndASecondDaemonLeavesAtOnce) {
    ASSERT_TRUE(std::filesystem::exists(daemon().socket()));
    EXPECT_EQ(mode_of(daemon().socket().parent_path()), "700");
    EXPECT_EQ(mode_of(daemon().socket()), "600");

    // The first daemon already runs, because the checks above called daemon(). The second has to
    // end by itself within the limit and with code 0, so that finding another one in place does
    // not count as a failure.
    auto second = run_program({build::quorvane_daemon(), "--autostart"}, "", std::chrono::seconds(10));
    EXPECT_EQ(second.exit_code, 0);
    ProbeClient& probe = client();
    probe.send("", proto::request::Hello{});
    auto hello = probe.wait<proto::event::Hello>();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->pid, static_cast<std::uint32_t>(daemon().pid()));  // the first one still serves
}

TEST_F(DaemonProgram, RefusesAFolderOthersCanEnter) {
    // Adding the execute bit for others turns 0700 into the 0701 named in the expected message.
    // The program is run directly instead of through daemon(), since it is expected to exit, not
    // to serve.
    std::filesystem::permissions(home.runtime_dir() / "quorvane", std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    auto r = run_program({build::quorvane_daemon()}, "", std::chrono::seconds(10));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("has mode 0701, not 0700"), std::string::npos) << r.err;
    // The refusal has to come before anything is created in the folder, so no socket may be left
    // there.
    EXPECT_FALSE(std::filesystem::exists(home.runtime_dir() / "quorvane" / "daemon.sock"));
}

TEST_F(DaemonProgram, AStaleSocketFileIsReplaced) {
    // A plain file under the socket's name stands for the leftover. It is written and closed in
    // its own block before client() starts the daemon, which therefore finds it already in place.
    const auto stale = home.runtime_dir() / "quorvane" / "daemon.sock";
    { std::ofstream(stale) << "left over"; }
    ProbeClient& probe = client();
    ASSERT_TRUE(probe.connected());
    probe.send("", proto::request::Hello{});
    EXPECT_TRUE(probe.wait<proto::event::Hello>());
}

TEST_F(DaemonProgram, RefusesAClientOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Reading the path here starts the daemon in the parent before the fork, so the child needs
    // nothing but the path.
    const auto socket = daemon().socket();
    const pid_t child = ::fork();
    // The child leaves through _exit on every path, so it runs neither the fixture's destructors
    // nor the rest of the test program. Changing the effective uid also changes the file-system
    // uid, which is why setfsuid has to come second.
    if (child == 0) {
        // Another effective uid, but root's file access, so only the daemon's peer check can refuse.
        if (::seteuid(65534) != 0) ::_exit(3);
        ::setfsuid(0);
        // The connection is made only after the change of user, because a Unix socket takes the
        // peer's credentials when it connects.
        ProbeClient probe(socket);
        if (!probe.connected()) ::_exit(2);
        probe.send("", proto::request::Hello{});
        ::_exit(probe.wait<proto::event::Hello>(5s) ? 1 : (probe.peer_closed() ? 0 : 4));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code, so this has to hold before the code below means
    // anything. Code 3 stands for a failed change of user.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: served, 2: could not connect, 4: neither answered nor closed";
}

TEST_F(DaemonProgram, GreetingOtherThanVersionTwoIsRefused) {
    {
        // Each refused greeting gets a connection of its own, since the daemon is expected to
        // close it after the error. This one names a wrong version; the next skips hello
        // altogether.
        ProbeClient probe(daemon().socket());
        probe.send("", proto::request::Hello{3});
        auto error = probe.wait<proto::event::Error>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "unsupported protocol version 3");
        EXPECT_TRUE(probe.wait_closed());
    }
    {
        ProbeClient probe(daemon().socket());
        probe.send("", proto::request::List{});
        auto error = probe.wait<proto::event::Error>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "expected hello first");
        EXPECT_TRUE(probe.wait_closed());
    }
}

// An id of 255 bytes that are not UTF-8 is read as 765 bytes of U+FFFD, too long for the answer's
// frame. That answer alone is dropped: the events written with it in the same go still arrive whole.
TEST_F(DaemonProgram, AnAnswerWhoseIdCannotBeFramedIsDroppedAndTheStreamGoesOn) {
    ProbeClient& probe = greeted();
    const auto bad = proto::encode_frame({proto::FrameKind::control, std::string(255, '\xff'), "{}"});
    const auto list = proto::encode_frame(
        {proto::FrameKind::control, "", proto::serialize_daemon_request(proto::request::List{})});
    ASSERT_TRUE(bad && list);
    // Both frames go out in one write, so the answer that has to be dropped and the one that has
    // to survive can be produced together.
    probe.send_raw(*bad + *list);
    // The filter accepts any event, so this is the very first one to arrive. Waiting for Sessions
    // alone could pass over an unexpected event before it.
    auto first = probe.wait_event([](const std::string&, const proto::Event&) { return true; });
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<proto::event::Sessions>(first->second)) << first->second.index();
    // A second request shows that the connection is still open and that its framing was not thrown
    // off by the dropped answer.
    probe.send("", proto::request::List{});
    EXPECT_TRUE(probe.wait<proto::event::Sessions>());
}

TEST_F(DaemonProgram, ProbeOpensTypesListsClosesAndShutsDown) {
    TempDir work;
    ProbeClient& probe = client();
    probe.send("", proto::request::Hello{});
    auto hello = probe.wait<proto::event::Hello>();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->version, 2u);
    EXPECT_EQ(hello->pid, static_cast<std::uint32_t>(daemon().pid()));

    probe.send("", proto::request::Open{"req-7", "/bin/sh", work.path().string(), 80, 24, std::nullopt, {}, std::nullopt});
    // Takes the very next frame instead of waiting for Opened, because the order is being tested:
    // a client learns the session id from "opened", so output arriving earlier would belong to an
    // id it does not know.
    auto first = probe.next_frame();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->kind, proto::FrameKind::control) << "output came before \"opened\"";
    auto opened = proto::read_daemon_event(first->payload);
    ASSERT_TRUE(opened && std::holds_alternative<proto::event::Opened>(*opened));
    const auto& o = std::get<proto::event::Opened>(*opened);
    EXPECT_EQ(o.req, "req-7");
    const std::string id = o.id;

    // The quotes inside h''i keep the terminal's echo of the typed line from matching, so "hi"
    // followed by a line end can come only from the command's own output.
    probe.send_input(id, "echo h''i\n");
    EXPECT_TRUE(probe.wait_output(id, "hi\r\n"));

    probe.send("", proto::request::List{});
    auto list = probe.wait<proto::event::Sessions>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->sessions.size(), 1u);
    EXPECT_EQ(list->sessions[0].id, id);
    EXPECT_TRUE(list->sessions[0].attached);
    // The listed folder is compared in its resolved form, since the path of a temporary folder may
    // lead through a symbolic link.
    EXPECT_EQ(list->sessions[0].cwd, std::filesystem::canonical(work.path()).string());

    // The shell and a child under it: both must be gone after the close.
    auto pids = shell_pids(probe, id, "$$ $(sleep 600 >/dev/null 2>&1 & echo $!)");
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_TRUE(process_alive(pids[0]) && process_alive(pids[1]));

    probe.send(id, proto::request::Close{});
    // Matches the session id as well as the event type, so only the end of this very session
    // counts.
    auto closed = probe.wait_event([&](const std::string& sid, const proto::Event& e) {
        return sid == id && std::holds_alternative<proto::event::Closed>(e);
    });
    ASSERT_TRUE(closed);
    // A close asked for by a client is reported as "disconnected", while a shell that exits by
    // itself is reported as "eof".
    EXPECT_EQ(std::get<proto::event::Closed>(closed->second).reason, "disconnected");
    for (pid_t pid : pids) EXPECT_TRUE(gone_soon(pid)) << pid;

    probe.send("", proto::request::List{});
    auto after = probe.wait<proto::event::Sessions>();
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->sessions.empty());

    probe.send("", proto::request::Shutdown{});
    // An orderly shutdown has to end with code 0 and take the socket file with it.
    EXPECT_EQ(daemon().wait_exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(daemon().socket()));
}

TEST_F(DaemonProgram, AShellThatExitsReportsEof) {
    ProbeClient& probe = client();
    const std::string id = probe.greet_and_open("/bin/sh");
    ASSERT_FALSE(id.empty());
    probe.send_input(id, "exit 0\n");
    auto closed = probe.wait<proto::event::Closed>();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->reason, "eof");
}

TEST_F(DaemonProgram, OpenOfAMissingShellAnswersAnErrorNamingTheRequest) {
    ProbeClient& probe = greeted();
    probe.send("", proto::request::Open{"req-x", "/no/such/shell", std::nullopt, 80, 24, std::nullopt, {}, std::nullopt});
    auto error = probe.wait<proto::event::Error>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->req, "req-x");
    // The message carries the system's text for ENOENT, which is error 2 on Linux, and the request
    // name ties it to this open, as there is no session id to name.
    EXPECT_EQ(error->message, "spawn '/no/such/shell' failed: No such file or directory (os error 2)");
}

TEST_F(DaemonProgram, ShellGetsTheSessionEnvironmentAndStartupLine) {
    TempDir bin;
    ProbeClient& probe = greeted();
    // One open covers several rules: the folder does not exist, so the shell has to start in the
    // home folder; " X " has to be trimmed to X; a name of blanks alone must not spoil the open;
    // and the last field has to be the first entry of PATH, which ${PATH%%:*} cuts out at the
    // first colon.
    probe.send("", proto::request::Open{"r", "/bin/sh", "/does/not/exist", 80, 24, "echo \"T=$TERM S=$QUORVANE_SESSION P=${PATH%%:*} X=$X D=$PWD\"", {{" X ", "pane"}, {"  ", "skipped"}}, bin.path().string()});
    auto opened = probe.wait<proto::event::Opened>();
    ASSERT_TRUE(opened);
    // The echoed startup line shows $TERM and the other names unexpanded, so only the shell's real
    // output can contain these values.
    const std::string want = "T=xterm-256color S=" + opened->id + " P=" + bin.path().string() + " X=pane D=" +
                             home.home().string();
    EXPECT_TRUE(probe.wait_output(opened->id, want)) << probe.output(opened->id);
}

// Its shells get the same prompt hook as the application's own, so a pane still learns its folder.
TEST_F(DaemonProgram, BashReportsItsFolderThroughThePromptHook) {
    ProbeClient& probe = client();
    const std::string id = probe.greet_and_open("/bin/bash", "/");
    ASSERT_FALSE(id.empty());
    // The session was opened in "/", so a report of /usr can come only from this cd. The carriage
    // return is what the Enter key sends.
    probe.send_input(id, "cd /usr\r");
    EXPECT_TRUE(probe.wait_output(id, "\x1b]7;file:///usr\x1b\\")) << probe.output(id);
}

TEST_F(DaemonProgram, DetachedOutputBeyondTheRingIsLostAndLaterOutputReplaysOnce) {
    ProbeClient& probe = client();
    const std::string id = probe.greet_and_open("/bin/sh");
    ASSERT_FALSE(id.empty());
    // More than the 4 MiB ring, produced after the detach.
    probe.send_input(id, "sleep 1; head -c 5000000 /dev/zero | tr '\\0' x; echo; echo DO''NE\n");
    probe.send(id, proto::request::Detach{});

    std::optional<std::pair<proto::event::Attached, std::string>> first;
    for (int tries = 0; tries < 100; ++tries) {
        // Each try asks from position 0, so it gets everything the ring still holds, including
        // what went out live after an earlier attach. The loop ends once a replay contains the end
        // marker.
        first = attach_and_replay(probe, id, 0);
        ASSERT_TRUE(first);
        if (first->second.find("DONE\r\n") != std::string::npos) break;
        probe.send(id, proto::request::Detach{});
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_NE(first->second.find("DONE\r\n"), std::string::npos);
    // Position 0 has long left the ring, so the answer must say that output was lost and must
    // start exactly one ring length before the current position.
    EXPECT_TRUE(first->first.lost);
    EXPECT_EQ(first->first.from, first->first.position - 4 * 1024 * 1024);
    EXPECT_EQ(first->second.size(), 4u * 1024 * 1024);

    // Everything up to here has been seen; what the shell prints after the detach comes back once.
    probe.send_input(id, "sleep 1; printf 'LA%sTER\\n' ''\n");
    probe.send(id, proto::request::Detach{});
    // Output that reached us live before the detach counts as seen too.
    probe.send("", proto::request::List{});
    ASSERT_TRUE(probe.wait<proto::event::Sessions>());
    // The replay ended at this position, and the probe's buffer holds just the live bytes that
    // followed it. If the position were 5,000,100 and 30 more bytes had come, the next attach
    // would ask from 5,000,130.
    const std::uint64_t since = first->first.position + probe.output(id).size();

    std::string replay;
    for (int tries = 0; tries < 100; ++tries) {
        // The starting position stays the same on each try, so a replay always covers everything
        // since the detach. Moving it forward could leave LATER behind a try that had already
        // received it live.
        auto again = attach_and_replay(probe, id, since);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->first.lost);
        EXPECT_EQ(again->first.from, since);
        if (again->second.find("LATER\r\n") != std::string::npos) {
            replay = again->second;
            break;
        }
        probe.send(id, proto::request::Detach{});
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(count(replay, "LATER"), 1u) << replay;
}

TEST_F(DaemonProgram, AClientThatStopsReadingIsClosedAndItsSessionLivesOn) {
    ProbeClient& reader = client();
    const std::string id = reader.greet_and_open("/bin/sh");
    ASSERT_FALSE(id.empty());
    {
        // A raw connection that opens nothing of its own: it attaches, asks for a flood, reads nothing.
        ProbeClient stuck(daemon().socket());
        stuck.send("", proto::request::Hello{});
        stuck.send(id, proto::request::Attach{});
        stuck.send_input(id, "head -c 100000000 /dev/zero\n");
        bool detached = false;
        // Up to 200 polls of 100 ms leave about 20 seconds for the daemon to give up on the silent
        // client. The reader keeps getting its lists meanwhile, so one blocked connection must not
        // hold up the others.
        for (int tries = 0; tries < 200 && !detached; ++tries) {
            std::this_thread::sleep_for(100ms);
            reader.send("", proto::request::List{});
            auto list = reader.wait<proto::event::Sessions>();
            ASSERT_TRUE(list);
            // The session must still be listed, only without a client: what ends is the
            // connection, not the shell.
            detached = list->sessions.size() == 1 && !list->sessions[0].attached;
        }
        EXPECT_TRUE(detached);
        EXPECT_TRUE(stuck.wait_closed(30s));
    }
    reader.send(id, proto::request::Attach{});
    ASSERT_TRUE(reader.wait<proto::event::Attached>());
    reader.send(id, proto::request::Close{});
    EXPECT_TRUE(reader.wait<proto::event::Closed>(20s));
}

TEST_F(DaemonProgram, InputFromAClientThatIsNotAttachedIsIgnored) {
    TempDir work;
    ProbeClient& owner = client();
    const std::string id = owner.greet_and_open("/bin/sh", work.path().string());
    ASSERT_FALSE(id.empty());
    ProbeClient& other = greeted();
    other.send_input(id, "touch intruder\n");
    // Once the list is answered the daemon has handled the input before it.
    other.send("", proto::request::List{});
    ASSERT_TRUE(other.wait<proto::event::Sessions>());
    // This line reaches the shell after anything the other client could have slipped in, so once
    // OK is printed an intruder file would already exist.
    owner.send_input(id, "touch owner; echo O''K\n");
    ASSERT_TRUE(owner.wait_output(id, "OK\r\n"));
    EXPECT_TRUE(std::filesystem::exists(work.path() / "owner"));
    EXPECT_FALSE(std::filesystem::exists(work.path() / "intruder"));
}

TEST_F(DaemonProgram, ADisconnectDetachesAndAnyClientMayClose) {
    std::string id;
    {
        // The opener lives only in this block; its destruction ends the connection without a
        // detach or a close being sent.
        ProbeClient opener(daemon().socket());
        id = opener.greet_and_open("/bin/sh");
        ASSERT_FALSE(id.empty());
    }
    ProbeClient& watcher = greeted();
    bool detached = false;
    // The daemon notices the lost connection in its own time, so the list is polled for up to 100
    // rounds of 20 ms.
    for (int tries = 0; tries < 100 && !detached; ++tries) {
        watcher.send("", proto::request::List{});
        auto list = watcher.wait<proto::event::Sessions>();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->sessions.size(), 1u);
        detached = !list->sessions[0].attached;
        if (!detached) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(detached);

    auto attached = attach_and_replay(watcher, id, std::nullopt);
    ASSERT_TRUE(attached);
    // This client never attaches, yet its close has to work, and the attached watcher is the one
    // that must hear of it.
    ProbeClient& closer = greeted();
    closer.send(id, proto::request::Close{});
    auto closed = watcher.wait<proto::event::Closed>();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->reason, "disconnected");
}

TEST_F(DaemonProgram, OnlyTheAttachedClientResizes) {
    ProbeClient& owner = client();
    const std::string id = owner.greet_and_open("/bin/sh");
    ASSERT_FALSE(id.empty());
    ProbeClient& other = greeted();
    owner.send(id, proto::request::Resize{120, 40});
    // The answered list shows that the owner's resize has been handled before the other client
    // sends its own, so the two cannot change places.
    owner.send("", proto::request::List{});
    ASSERT_TRUE(owner.wait<proto::event::Sessions>());
    other.send(id, proto::request::Resize{33, 11});
    other.send("", proto::request::List{});
    ASSERT_TRUE(other.wait<proto::event::Sessions>());
    owner.send_input(id, "echo SIZE=$(stty size)\n");
    // The request gives columns before rows, while stty prints rows first: 120 by 40 reads "40
    // 120". An accepted resize from the other client would read "11 33".
    ASSERT_TRUE(owner.wait_output(id, "SIZE=40 120\r\n")) << owner.output(id);
}

TEST_F(DaemonProgram, ASecondAttachTellsTheFirstClientItWasTakenOver) {
    ProbeClient& first = client();
    const std::string id = first.greet_and_open("/bin/sh");
    ASSERT_FALSE(id.empty());
    ProbeClient& second = greeted();
    ASSERT_TRUE(attach_and_replay(second, id, std::nullopt));
    auto closed = first.wait<proto::event::Closed>();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->reason, "taken over");
    // The session itself lives on for the client that took it.
    second.send_input(id, "echo STILL''HERE\n");
    EXPECT_TRUE(second.wait_output(id, "STILLHERE\r\n"));
    // Attaching again through the same connection takes nothing from anyone.
    ASSERT_TRUE(attach_and_replay(second, id, std::nullopt));
    second.send(id, proto::request::Close{});
    auto ended = second.wait<proto::event::Closed>(20s);
    ASSERT_TRUE(ended);
    // Had the repeated attach been treated as a takeover, the first Closed to arrive would carry
    // "taken over" instead of this reason.
    EXPECT_EQ(ended->reason, "disconnected");
}

TEST_F(DaemonProgram, InputTheShellLeavesUnreadBeyondTheLimitIsReportedNotDroppedSilently) {
    ProbeClient& probe = client();
    const std::string id = probe.greet_and_open("/bin/sh");
    ASSERT_FALSE(id.empty());
    // A foreground job that reads nothing. In raw mode the terminal holds what it cannot pass on,
    // rather than discarding an over-long line, and without echo nothing comes back.
    probe.send_input(id, "stty raw -echo; echo READY; sleep 600\n");
    // Raw mode also turns off output processing, so the newline arrives without a carriage return.
    // In the echoed command READY is followed by a semicolon and cannot match.
    ASSERT_TRUE(probe.wait_output(id, "READY\n"));
    const std::string chunk(proto::input_chunk_bytes, 'x');
    // Together the chunks have to exceed what the terminal and the daemon will hold for a job that
    // reads nothing; with fewer, no InputCut would be due.
    for (int i = 0; i < 70; ++i) probe.send_input(id, chunk);
    auto cut = probe.wait<proto::event::InputCut>(30s);
    EXPECT_TRUE(cut);
    probe.send(id, proto::request::Close{});
    EXPECT_TRUE(probe.wait<proto::event::Closed>(20s));
}

TEST_F(DaemonProgram, AFirstSizeBeyondSixteenBitsIsClampedNotCut) {
    ProbeClient& probe = greeted();
    // Cut to sixteen bits, 65536 would become 0 and 70000 would become 4464. Clamping gives 65535
    // for both.
    probe.send("", proto::request::Open{"big", "/bin/sh", "/", 65536, 70000, std::nullopt, {}, std::nullopt});
    auto opened = probe.wait<proto::event::Opened>();
    ASSERT_TRUE(opened);
    probe.send_input(opened->id, "echo SIZE=$(stty size)\n");
    EXPECT_TRUE(probe.wait_output(opened->id, "SIZE=65535 65535\r\n")) << probe.output(opened->id);
}

TEST_F(DaemonProgram, TheShellInheritsNoSocketOfTheDaemon) {
    ProbeClient& probe = client();
    const std::string id = probe.greet_and_open("/bin/sh");
    ASSERT_FALSE(id.empty());
    // Prints the target of each descriptor the shell has open; a socket shows up as "socket:" with
    // a number. The closing marker tells that the list is complete.
    probe.send_input(id, "for f in /proc/$$/fd/*; do readlink $f; done; echo FD''S-END\n");
    ASSERT_TRUE(probe.wait_output(id, "FDS-END\r\n"));
    EXPECT_EQ(probe.output(id).find("socket:"), std::string::npos) << probe.output(id);
    // The shell's own terminal has to be in the list. Without this check an empty or failed
    // listing would pass as proof that no socket was inherited.
    EXPECT_NE(probe.output(id).find("/dev/pts/"), std::string::npos) << probe.output(id);
}

TEST_F(DaemonProgram, SigtermEndsTheShellsAndRemovesTheSocket) {
    ProbeClient& probe = client();
    const std::string id = probe.greet_and_open("/bin/sh");
    ASSERT_FALSE(id.empty());
    // The pid is read before the signal, since no shell is left to ask afterwards.
    auto pids = shell_pids(probe, id, "$$");
    ASSERT_EQ(pids.size(), 1u);
    ::kill(daemon().pid(), SIGTERM);
    // Exit code 0 means the daemon handled the signal and left in order rather than being killed
    // by it.
    EXPECT_EQ(daemon().wait_exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(daemon().socket()));
    EXPECT_TRUE(gone_soon(pids[0]));
}

}  // namespace
}  // namespace quorvane::test
