// Daemon cases that take the client's full waiting limits in real time.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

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
    FakeDaemon fake([](FakeDaemon& d, const std::string& id, const proto::DaemonRequest& r) {
        FakeDaemon::greet(d, id, r);
        if (const auto* open = std::get_if<proto::request::Open>(&r)) {
            std::this_thread::sleep_for(12s);
            d.send_event("", proto::event::Opened{open->req, "late-session"});
        }
    });
    HostProcess host;
    const auto start = std::chrono::steady_clock::now();
    Json a = host.call(1, "local_connect", {{"params", params()}}, 40s);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(a["ok"].is_string()) << a;
    EXPECT_NE(a["ok"], "late-session");
    // Not a speed check: the answer must not have waited for the daemon's late one.
    EXPECT_LT(waited, 12s);
    EXPECT_EQ(host.call(2, "session_is_daemon", {{"sessionId", a["ok"]}})["ok"], false);
    EXPECT_TRUE(fake.wait_for([](const FakeDaemon::Received& r) {
        return is_request<proto::request::Close>(r) && r.session_id == "late-session";
    }));
    host.end_session(3, a["ok"]);
    EXPECT_EQ(host.quit(), 0);
}

TEST(DaemonClientSlow, KilledDaemonClosesItsPanesAndNoLongerAnswers) {
    TempHome home;
    save_use_daemon(true);
    HostProcess host;
    Json a = host.call(1, "local_connect", {{"params", params()}});
    ASSERT_TRUE(a["ok"].is_string()) << a;
    const std::string id = a["ok"];
    ASSERT_EQ(host.call(2, "session_is_daemon", {{"sessionId", id}})["ok"], true);
    pid_t pid = -1;
    {
        ProbeClient probe(proto::daemon_socket_path());
        probe.send("", proto::request::Hello{});
        auto hello = probe.wait<proto::event::Hello>(5s);
        ASSERT_TRUE(hello);
        pid = static_cast<pid_t>(hello->pid);
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    Json closed = host.closed(id);
    ASSERT_FALSE(closed.is_null());
    EXPECT_EQ(closed["payload"]["reason"], "closed");
    Json again = host.call(3, "local_reattach", {{"sessionId", id}, {"since", 0}}, 40s);
    EXPECT_EQ(again["err"], "daemon did not answer") << again;
    // A new pane still opens, in-process: the client is not tried again.
    Json next = host.call(4, "local_connect", {{"params", params()}}, 40s);
    ASSERT_TRUE(next["ok"].is_string()) << next;
    EXPECT_EQ(host.call(5, "session_is_daemon", {{"sessionId", next["ok"]}})["ok"], false);
    host.end_session(6, next["ok"]);
    EXPECT_EQ(host.quit(), 0);
}

}  // namespace
}  // namespace quorvane::test
