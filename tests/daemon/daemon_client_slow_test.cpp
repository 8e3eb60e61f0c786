// Daemon cases that take the client's full waiting limits in real time.
#include <gtest/gtest.h>
#include <signal.h>

#include "daemon/fake_daemon.h"
#include "daemon/probe_client.h"
#include "proto/socket_path.h"
#include "support/host_process.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

Json params() { return {{"shell", "/bin/sh"}, {"cwd", "/"}}; }

TEST(DaemonClientSlow, OpenAnsweredTooLateFallsBackAndTheLateSessionIsClosed) {
    TempHome home;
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

TEST(DaemonClientSlow, KilledDaemonClosesItsPanesAndTheNextCallsGoToANewDaemon) {
    TempHome home;
    StopDaemonAtEnd stop;
    save_use_daemon(true);
    HostProcess host;
    std::vector<std::string> ids;
    for (int call : {1, 2}) {
        Json a = host.call(call, "local_connect", {{"params", params()}});
        ASSERT_TRUE(a["ok"].is_string()) << a;
        ids.push_back(a["ok"]);
        ASSERT_EQ(host.call(call + 10, "session_is_daemon", {{"sessionId", a["ok"]}})["ok"], true);
    }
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

}  // namespace
}  // namespace quorvane::test
