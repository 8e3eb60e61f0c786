// Daemon cases that take real time: the client's full waiting limits, and floods of output and input.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <thread>

#include "daemon/fake_daemon.h"
#include "daemon/probe_client.h"
#include "proto/socket_path.h"
#include "support/host_process.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

Json params() { return {{"shell", "/bin/sh"}, {"cwd", "/"}}; }

// The sockets a process holds open ("socket:[inode]").
std::set<std::string> sockets_of(pid_t pid) {
    std::set<std::string> found;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code unreadable;
        const auto target = std::filesystem::read_symlink(fd.path(), unreadable).string();
        if (!unreadable && target.starts_with("socket:")) found.insert(target);
    }
    return found;
}

// A home of the test's own; a daemon started in it ends with the test.
class DaemonClientSlow : public ::testing::Test {
protected:
    // A host that keeps its shells in the daemon.
    HostProcess& start_host() {
        save_use_daemon(true);
        return host_.emplace();
    }
    // Opens a shell for each request number, each held by the daemon (asked as that number + 10),
    // and adds their session ids to `ids`. A request number is not used again: the host's answer
    // to it would be taken for a later one's.
    void open_in_daemon(HostProcess& host, std::initializer_list<int> calls, std::vector<std::string>& ids) {
        for (int call : calls) {
            Json a = host.call(call, "local_connect", {{"params", params()}});
            ASSERT_TRUE(a["ok"].is_string()) << a;
            ids.push_back(a["ok"]);
            ASSERT_EQ(host.call(call + 10, "session_is_daemon", {{"sessionId", a["ok"]}})["ok"], true);
        }
    }

    TempHome home;
    StopDaemonAtEnd stop;

private:
    std::optional<HostProcess> host_;
};

TEST_F(DaemonClientSlow, OpenAnsweredTooLateFallsBackAndTheLateSessionIsClosed) {
    save_use_daemon(true);
    // The open is left unanswered until the host has answered on its own, so the answer cannot have
    // waited for the daemon's.
    FakeDaemon fake(FakeDaemon::greet);
    HostProcess host;
    Json a = host.call(1, "local_connect", {{"params", params()}}, 40s);
    ASSERT_TRUE(a["ok"].is_string()) << a;
    EXPECT_EQ(host.call(2, "session_is_daemon", {{"sessionId", a["ok"]}})["ok"], false);
    std::string open_req;
    for (const auto& r : fake.received()) {
        if (is_request<proto::request::Open>(r)) open_req = std::get<proto::request::Open>(*r.request).req;
    }
    ASSERT_FALSE(open_req.empty()) << "the host never asked the daemon";
    fake.send_event("", proto::event::Opened{open_req, "late-session"});
    EXPECT_TRUE(fake.wait_for([](const FakeDaemon::Received& r) {
        return is_request<proto::request::Close>(r) && r.session_id == "late-session";
    }));
    host.end_session(3, a["ok"]);
    EXPECT_EQ(host.quit(), 0);
}

TEST_F(DaemonClientSlow, KilledDaemonClosesItsPanesAndTheNextCallsGoToANewDaemon) {
    HostProcess& host = start_host();
    std::vector<std::string> ids;
    ASSERT_NO_FATAL_FAILURE(open_in_daemon(host, {1, 2}, ids));
    const pid_t pid = daemon_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    for (const auto& id : ids) {
        Json closed = host.closed(id);
        ASSERT_FALSE(closed.is_null()) << id;
        EXPECT_EQ(closed["payload"]["reason"], "closed");
    }
    // Not a speed check: these must not wait out the limit of an answer from the dead connection.
    const auto start = std::chrono::steady_clock::now();
    Json next = host.call(3, "local_connect", {{"params", params()}}, 40s);
    ASSERT_TRUE(next["ok"].is_string()) << next;
    EXPECT_EQ(host.call(4, "session_is_daemon", {{"sessionId", next["ok"]}})["ok"], true);
    Json again = host.call(5, "local_reattach", {{"sessionId", ids[0]}, {"since", 0}}, 40s);
    EXPECT_EQ(again["err"], "no such session") << again;
    Json list = host.call(6, "daemon_sessions", Json::object(), 40s);
    ASSERT_TRUE(list["ok"].is_array()) << list;
    ASSERT_EQ(list["ok"].size(), 1u) << list;
    EXPECT_EQ(list["ok"][0]["id"], next["ok"]);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_NE(daemon_pid(), pid);
    host.end_session(7, next["ok"]);
    EXPECT_EQ(host.quit(), 0);
}

// The daemon gives up an application that takes nothing from its socket for 10 s; here that is a
// host whose own output nobody reads while a shell floods. The panes stay open, and both sessions,
// which the daemon still holds, go on through a new connection.
TEST_F(DaemonClientSlow, AHostNotReadDuringAFloodKeepsItsPanesAndTheirOutputGoesOn) {
    HostProcess& host = start_host();
    std::vector<std::string> ids;
    ASSERT_NO_FATAL_FAILURE(open_in_daemon(host, {1, 2}, ids));
    const std::string& flooded = ids[0];
    const std::string& quiet = ids[1];
    host.type(3, flooded, "yes\r");
    ASSERT_TRUE(host.output_has(flooded, "y\r\ny\r\ny\r\n"));
    const auto sockets_before = sockets_of(host.pid());
    // Longer than the daemon waits for a client's socket to take anything.
    std::this_thread::sleep_for(12s);
    const pid_t daemon = daemon_pid();
    ASSERT_GT(daemon, 0);
    // The flood goes on after the pause; then it is stopped and the shell answers again.
    host.forget_output(flooded);
    ASSERT_TRUE(host.output_has(flooded, "y\r\ny\r\ny\r\n"));
    host.type(4, flooded, "\x03");
    host.type(5, flooded, "echo AFTER''FLOOD\r");
    EXPECT_TRUE(host.output_has(flooded, "AFTERFLOOD\r\n"));
    host.type(6, quiet, "echo QUIET''PANE\r");
    EXPECT_TRUE(host.output_has(quiet, "QUIETPANE\r\n"));
    for (const auto& id : ids) EXPECT_TRUE(host.closed(id, 0ms).is_null()) << id;
    // The daemon did give the host up: its connection from before the pause is gone.
    const auto sockets_after = sockets_of(host.pid());
    EXPECT_FALSE(std::includes(sockets_after.begin(), sockets_after.end(), sockets_before.begin(), sockets_before.end()));
    Json list = host.call(7, "daemon_sessions");
    ASSERT_TRUE(list["ok"].is_array()) << list;
    EXPECT_EQ(list["ok"].size(), 2u) << list;
    EXPECT_EQ(daemon_pid(), daemon);
    for (const auto& id : ids) host.end_session(8, id);
    EXPECT_EQ(host.quit(), 0);
}

// A paste bigger than the daemon's input allowance, to a program reading the terminal in its usual
// line mode (with echo): every byte arrives, or the pane is told that input was cut.
TEST_F(DaemonClientSlow, EightyMebibytesToALineModeReaderArriveOrAreReportedCut) {
    HostProcess& host = start_host();
    Json a = host.call(1, "local_connect", {{"params", params()}});
    ASSERT_TRUE(a["ok"].is_string()) << a;
    const std::string id = a["ok"];
    ASSERT_EQ(host.call(2, "session_is_daemon", {{"sessionId", id}})["ok"], true);
    // As the page does: 80 MiB of echo unacknowledged would wait half a second for every 4 MiB.
    host.acknowledge_output();
    constexpr std::size_t total = 80 * 1024 * 1024;
    // The echo of this line shows the count followed by "))", so only the answer of wc matches.
    host.type(3, id, "head -c $((" + std::to_string(total) + ")) | wc -c\r");
    // Lines well under the terminal's line limit, so the line discipline itself drops nothing.
    std::string line(1023, 'x');
    line += '\n';
    std::string chunk;
    while (chunk.size() < proto::input_chunk_bytes) chunk += line;
    ASSERT_EQ(total % chunk.size(), 0u);
    int request = 4;
    for (std::size_t sent = 0; sent < total; sent += chunk.size()) {
        // Only the output after the last piece is needed, and the echo of 80 MiB is not kept.
        host.forget_output(id);
        host.type(request++, id, chunk);
    }
    GrowingTextSearch counted(std::to_string(total) + "\r\n");
    bool cut = false;
    Json seen = host.until(
        [&](const Json& l) {
            cut = cut || (l.value("event", "") == "ssh-notice" && l["payload"]["sessionId"] == id &&
                          l["payload"]["notice"] == "inputCut");
            return cut || counted.found_in(host.output(id));
        },
        90s);
    ASSERT_FALSE(seen.is_null()) << "neither the count nor a notice of cut input";
    if (cut) host.type(request++, id, "\x03");
    host.end_session(request, id);
    EXPECT_EQ(host.quit(), 0);
}

}  // namespace
}  // namespace quorvane::test
