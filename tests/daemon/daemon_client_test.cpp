// The daemon connection against a stand-in daemon: the greeting, where each answer goes, what the
// forwarder sends, and what the end of the connection does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "command/app_context.h"
#include "command/runtime.h"
#include "daemon/client.h"
#include "daemon/client_link.h"
#include "daemon/fake_daemon.h"
#include "proto/socket_path.h"
#include "session/daemon_sessions.h"
#include "session/session_manager.h"
#include "support/temp_home.h"
#include "util/base64.h"
#include "util/event_sink.h"
#include "util/json.h"

namespace quorvane::test {
namespace {

namespace asio = boost::asio;

class Recorder final : public EventSink, public WindowControl {
public:
    void emit(std::string_view, std::string_view event, const Json& payload) override {
        std::unique_lock lock(mutex_);
        if (event == "ssh-data") changed_.wait(lock, [&] { return !output_held_; });
        events_.push_back({std::string(event), payload});
        changed_.notify_all();
    }
    // While held, terminal output waits in `emit`, as it does for a host whose page takes nothing.
    void hold_output(bool on) {
        std::lock_guard lock(mutex_);
        output_held_ = on;
        changed_.notify_all();
    }
    void request(std::string_view, std::string_view) override {}

    // Waits (hang guard) for an event of that name for the session; its payload or null.
    Json wait(const std::string& event, const std::string& session, std::chrono::milliseconds guard = 10s) {
        std::unique_lock lock(mutex_);
        Json found;
        changed_.wait_for(lock, guard, [&] {
            for (const auto& [name, payload] : events_) {
                if (name == event && payload["sessionId"] == session) {
                    found = payload;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // The names of the events for the session, in the order they were emitted.
    std::vector<std::string> names(const std::string& session) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [name, payload] : events_) {
            if (payload["sessionId"] == session) out.push_back(name);
        }
        return out;
    }
    std::size_t count(const std::string& event) {
        std::lock_guard lock(mutex_);
        return std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.first == event; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, Json>> events_;
    bool output_held_ = false;
};

struct ClientFixture {
    TempHome home;
    command::Runtime runtime;
    Recorder recorder;
    command::AppContext app{runtime, recorder, recorder};
    std::shared_ptr<session::SessionManager> sessions = std::make_shared<session::SessionManager>();

    template <class T>
    T run(asio::awaitable<T> task) {
        return asio::co_spawn(runtime.io(), std::move(task), asio::use_future).get();
    }
    daemon::PipeAttempt connect() { return run(daemon::daemon_pipe_client(app, *sessions, proto::daemon_socket_path())); }
    daemon::ClientPtr connected() {
        auto attempt = connect();
        EXPECT_EQ(attempt.outcome, daemon::ConnectOutcome::connected);
        return attempt.client;
    }
    ~ClientFixture() { runtime.stop(); }
};

template <class T>
asio::awaitable<std::optional<T>> receive(daemon::detail::OneShotReceiver<T> answer, std::chrono::milliseconds limit) {
    co_return co_await answer.receive(limit);
}

TEST(DaemonClient, GreetingDecidesTheConnection) {
    struct Case {
        const char* name;
        FakeDaemon::OnRequest answer;
        daemon::ConnectOutcome want;
    };
    const Case cases[] = {
        {"version 2", FakeDaemon::greet, daemon::ConnectOutcome::connected},
        {"version 3",
         [](FakeDaemon& d, const std::string&, const proto::DaemonRequest&) { d.send_event("", proto::event::Hello{3, 1}); },
         daemon::ConnectOutcome::no_greeting},
        {"an error instead",
         [](FakeDaemon& d, const std::string&, const proto::DaemonRequest&) {
             d.send_event("", proto::event::Error{"go away", std::nullopt});
         },
         daemon::ConnectOutcome::no_greeting},
        {"silence", nullptr, daemon::ConnectOutcome::no_greeting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture f;
        FakeDaemon fake(c.answer);
        auto attempt = f.connect();
        EXPECT_EQ(attempt.outcome, c.want);
        EXPECT_EQ(attempt.client != nullptr, c.want == daemon::ConnectOutcome::connected);
        // The greeting is the first frame, and exactly {"op":"hello","version":2}.
        ASSERT_TRUE(fake.wait_for([](const auto&) { return true; }));
        EXPECT_EQ(fake.received().front().payload, R"({"op":"hello","version":2})");
    }
}

TEST(DaemonClient, NoSocketIsNoPipe) {
    ClientFixture f;
    EXPECT_EQ(f.connect().outcome, daemon::ConnectOutcome::no_pipe);
}

TEST(DaemonClient, ADaemonOfAnotherUserIsNotSpokenTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempHome home;
    // Forked before any thread of ours exists; the stand-in listens as another user and would
    // greet correctly.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::seteuid(65534) != 0) ::_exit(3);
        ::setfsuid(0);
        FakeDaemon fake(FakeDaemon::greet);
        std::this_thread::sleep_for(30s);
        ::_exit(0);
    }
    for (int i = 0; i < 200 && !std::filesystem::exists(proto::daemon_socket_path()); ++i) std::this_thread::sleep_for(10ms);
    {
        command::Runtime runtime;
        Recorder recorder;
        command::AppContext app{runtime, recorder, recorder};
        session::SessionManager sessions;
        auto attempt = asio::co_spawn(runtime.io(), daemon::daemon_pipe_client(app, sessions, proto::daemon_socket_path()),
                                      asio::use_future)
                           .get();
        EXPECT_EQ(attempt.outcome, daemon::ConnectOutcome::no_pipe);
        runtime.stop();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(DaemonClient, OpenAnswersReachTheirWaiterAndUnclaimedSessionsAreClosed) {
    ClientFixture f;
    FakeDaemon fake([](FakeDaemon& d, const std::string& id, const proto::DaemonRequest& r) {
        FakeDaemon::greet(d, id, r);
        if (const auto* open = std::get_if<proto::request::Open>(&r)) {
            if (open->shell == "refuse") {
                d.send_event("", proto::event::Error{"cannot", open->req});
            } else if (open->shell == "late") {
                std::this_thread::sleep_for(300ms);
                d.send_event("", proto::event::Opened{open->req, "late-id"});
            } else {
                // One for nobody first: its session is closed, the real answer still arrives.
                d.send_event("", proto::event::Opened{"nobody-asked", "stray-id"});
                d.send_event("", proto::event::Opened{open->req, "new-id"});
            }
        }
    });
    auto client = f.connected();
    ASSERT_TRUE(client);
    auto open = [&](const char* shell, std::chrono::milliseconds limit) {
        proto::request::Open request;
        request.req = std::string("req-") + shell;
        request.shell = shell;
        return f.run(daemon::open_daemon_session(*client, request, limit));
    };
    EXPECT_EQ(open("sh", 5s), "new-id");
    EXPECT_EQ(open("refuse", 5s), std::nullopt);
    EXPECT_EQ(open("late", 50ms), std::nullopt);
    for (const char* id : {"stray-id", "late-id"}) {
        EXPECT_TRUE(fake.wait_for([&](const FakeDaemon::Received& r) {
            return is_request<proto::request::Close>(r) && r.session_id == id;
        })) << id;
    }
    for (const auto& r : fake.received()) {
        if (is_request<proto::request::Close>(r)) {
            EXPECT_NE(r.session_id, "new-id");
        }
    }
}

TEST(DaemonClient, ListAndAttachAnswersGoToEveryWaiterThen) {
    ClientFixture f;
    FakeDaemon fake(FakeDaemon::greet);
    auto client = f.connected();
    ASSERT_TRUE(client);
    auto first = client->add_list_waiter();
    auto second = client->add_list_waiter();
    const proto::SessionInfo info{"s1", 7, false, std::nullopt};
    fake.send_event("", proto::event::Sessions{{info}});
    EXPECT_EQ(f.run(receive(std::move(first), 5s)), daemon::SessionList{info});
    EXPECT_EQ(f.run(receive(std::move(second), 5s)), daemon::SessionList{info});
    // Answered ones are gone: a later list finds no old waiter to confuse.
    auto third = client->add_list_waiter();
    fake.send_event("", proto::event::Sessions{});
    EXPECT_EQ(f.run(receive(std::move(third), 5s)), daemon::SessionList{});

    auto attach = client->add_attach_waiter("s1");
    // Answers for other ids, and errors nobody waits for, change nothing.
    fake.send_event("other", proto::event::Attached{1, 2, true});
    fake.send_event("other", proto::event::Error{"nobody", std::nullopt});
    fake.send_event("s1", proto::event::Attached{5, 9, true});
    auto got = f.run(receive(std::move(attach), 5s));
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((**got).from, 5u);
    EXPECT_EQ((**got).position, 9u);
    EXPECT_TRUE((**got).lost);

    auto refused = client->add_attach_waiter("s2");
    fake.send_event("s2", proto::event::Error{"no such session", std::nullopt});
    auto error = f.run(receive(std::move(refused), 5s));
    ASSERT_TRUE(error && !*error);
    EXPECT_EQ(error->error(), "no such session");

    // A later waiter for the same id closes the earlier one's slot at once.
    auto earlier = client->add_attach_waiter("s3");
    auto later = client->add_attach_waiter("s3");
    EXPECT_FALSE(f.run(receive(std::move(earlier), 5s)).has_value());
}

TEST(DaemonClient, OutputAndEndsReachTheSessionPathsAndBadPayloadsAreDropped) {
    ClientFixture f;
    FakeDaemon fake(FakeDaemon::greet);
    auto client = f.connected();
    ASSERT_TRUE(client);
    fake.send_output("s1", "hello");
    EXPECT_EQ(f.recorder.wait("ssh-data", "s1")["b64"], util::base64_encode("hello"));
    auto frame = [](const std::string& id, std::string payload) {
        return *proto::encode_frame({proto::FrameKind::control, id, std::move(payload)});
    };
    fake.send_raw(frame("s2", R"({"event":"closed","reason":"one"}x)"));
    fake.send_raw(frame("s3", "{\"event\":\"closed\",\"reason\":\"two\"}\n"));
    EXPECT_EQ(f.recorder.wait("ssh-closed", "s3")["reason"], "two");
    EXPECT_TRUE(f.recorder.wait("ssh-closed", "s2", 0ms).is_null());
}

TEST(DaemonClient, ForwarderTurnsSessionInputIntoFrames) {
    ClientFixture f;
    FakeDaemon fake(FakeDaemon::greet);
    auto client = f.connected();
    ASSERT_TRUE(client);
    daemon::attach_daemon_session(f.app, *f.sessions, "fw-1", client);
    EXPECT_TRUE(session::is_daemon_session("fw-1"));
    auto& sessions = *f.sessions;
    const std::string big(3 * proto::input_chunk_bytes + 5, 'x');
    ASSERT_TRUE(sessions.send_session_input("fw-1", "ab"));
    ASSERT_TRUE(sessions.send_session_input("fw-1", big));
    ASSERT_TRUE(sessions.resize("fw-1", 120, 40));
    sessions.acknowledge_output("fw-1", 77);
    sessions.disconnect("fw-1");
    ASSERT_TRUE(fake.wait_for([](const auto& r) { return is_request<proto::request::Close>(r); }));

    std::vector<std::string> inputs;
    std::vector<proto::DaemonRequest> requests;
    for (const auto& r : fake.received()) {
        if (r.kind == proto::FrameKind::input) {
            EXPECT_EQ(r.session_id, "fw-1");
            EXPECT_LE(r.payload.size(), proto::input_chunk_bytes);
            inputs.push_back(r.payload);
        } else if (r.request && !std::holds_alternative<proto::request::Hello>(*r.request)) {
            EXPECT_EQ(r.session_id, "fw-1");
            requests.push_back(*r.request);
        }
    }
    ASSERT_EQ(inputs.size(), 5u);
    EXPECT_EQ(inputs[0], "ab");
    std::string joined;
    for (std::size_t i = 1; i < inputs.size(); ++i) joined += inputs[i];
    EXPECT_EQ(joined, big);
    const std::vector<proto::DaemonRequest> want = {proto::request::Resize{120, 40}, proto::request::Ack{77},
                                                    proto::request::Close{}};
    EXPECT_EQ(requests, want);

    // A session taken out of the registry without a close stays alive in the daemon.
    daemon::attach_daemon_session(f.app, *f.sessions, "fw-2", client);
    sessions.remove_session("fw-2");
    client->send_request("", proto::request::List{});
    ASSERT_TRUE(fake.wait_for([](const auto& r) { return is_request<proto::request::List>(r); }));
    for (const auto& r : fake.received()) EXPECT_NE(r.session_id, "fw-2");
}

// The daemon drops a client that stops reading while it still holds the sessions, so an ended
// connection is not the end of the panes it served.
TEST(DaemonClient, EndedConnectionEndsWaitersAndReattachesItsSessionsThroughANewOne) {
    ClientFixture f;
    // Answers a re-attach by the session's name: held with all its output, held with some lost, gone.
    FakeDaemon fake([](FakeDaemon& d, const std::string& id, const proto::DaemonRequest& r) {
        FakeDaemon::greet(d, id, r);
        const auto* attach = std::get_if<proto::request::Attach>(&r);
        if (!attach) return;
        if (id == "gone") {
            d.send_event(id, proto::event::Error{"no such session", std::nullopt});
            return;
        }
        const bool lost = id == "gap";
        const std::uint64_t from = attach->since.value_or(0) + (lost ? 100 : 0);
        d.send_event(id, proto::event::Attached{from, from + 5, lost});
        d.send_output(id, "after");
    });
    auto client = f.connected();
    ASSERT_TRUE(client);
    for (const char* id : {"kept", "gap", "gone", "removed", "ended"}) daemon::attach_daemon_session(f.app, *f.sessions, id, client);
    fake.send_output("kept", "abc");
    ASSERT_FALSE(f.recorder.wait("ssh-data", "kept").is_null());
    f.sessions->remove_session("removed");                  // its pane is gone: nothing to attach again
    fake.send_event("ended", proto::event::Closed{"eof"});  // already told, by the daemon
    ASSERT_FALSE(f.recorder.wait("ssh-closed", "ended").is_null());
    auto list = client->add_list_waiter();
    auto attach = client->add_attach_waiter("kept");
    fake.drop_client();
    EXPECT_EQ(f.run(receive(std::move(list), 10s)), std::nullopt);
    EXPECT_FALSE(f.run(receive(std::move(attach), 10s)).has_value());
    EXPECT_TRUE(client->ended());

    EXPECT_EQ(f.recorder.wait("ssh-closed", "gone")["reason"], "closed");
    EXPECT_TRUE(fake.wait_for([](const FakeDaemon::Received& r) {
        return is_request<proto::request::Attach>(r) && r.session_id == "kept" &&
               std::get<proto::request::Attach>(*r.request).since == 3u;
    }));
    ASSERT_FALSE(f.recorder.wait("ssh-notice", "gap").is_null());
    EXPECT_EQ(f.recorder.wait("ssh-notice", "gap")["notice"], "replayGap");
    // Where the stream goes on: the pane counts its position from there, not from its old count.
    EXPECT_EQ(f.recorder.wait("ssh-notice", "gap")["from"], 100);
    EXPECT_EQ(fake.connections(), 2);

    // What is typed once the session is attached again reaches the daemon through the new connection.
    auto typed = [&] {
        for (const auto& r : fake.received()) {
            if (r.kind == proto::FrameKind::input && r.session_id == "kept") return true;
        }
        return false;
    };
    for (int i = 0; i < 200 && !typed(); ++i) {
        (void)f.sessions->send_session_input("kept", "x");
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(typed());
    // Input goes out only once the session is attached again, and so after its replay has arrived.
    EXPECT_EQ(f.recorder.names("kept"), (std::vector<std::string>{"ssh-data", "ssh-data"}));
    // The marker stands where the output is missing: ahead of the replay.
    EXPECT_EQ(f.recorder.names("gap"), (std::vector<std::string>{"ssh-notice", "ssh-data"}));
    EXPECT_EQ(f.recorder.count("ssh-closed"), 2u);
}

// The daemon drops a client while its reader is still busy with output sent before: input typed
// meanwhile meets a closed socket, and goes through the new connection rather than being lost.
TEST(DaemonClient, InputTheEndedConnectionCouldNotWriteGoesThroughTheNewOne) {
    ClientFixture f;
    FakeDaemon fake([](FakeDaemon& d, const std::string& id, const proto::DaemonRequest& r) {
        FakeDaemon::greet(d, id, r);
        if (const auto* attach = std::get_if<proto::request::Attach>(&r)) {
            const std::uint64_t from = attach->since.value_or(0);
            d.send_event(id, proto::event::Attached{from, from, false});
        }
    });
    auto client = f.connected();
    ASSERT_TRUE(client);
    daemon::attach_daemon_session(f.app, *f.sessions, "busy", client);
    f.recorder.hold_output(true);
    fake.send_output("busy", "abc");  // the reader stays in its push of this until released
    fake.drop_client();
    ASSERT_TRUE(f.sessions->send_session_input("busy", "typed"));
    // Not a speed check: the writer meets the closed socket on its own, while the reader is held.
    for (int i = 0; i < 500 && !client->ended(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(client->ended());
    f.recorder.hold_output(false);
    EXPECT_TRUE(fake.wait_for([](const FakeDaemon::Received& r) {
        return r.kind == proto::FrameKind::input && r.session_id == "busy" && r.payload == "typed";
    }));
    EXPECT_EQ(fake.connections(), 2);
}

TEST(DaemonClient, ATakenOverSessionLeavesTheRegistryWithoutClosingItInTheDaemon) {
    ClientFixture f;
    FakeDaemon fake(FakeDaemon::greet);
    auto client = f.connected();
    ASSERT_TRUE(client);
    daemon::attach_daemon_session(f.app, *f.sessions, "mine", client);
    fake.send_event("mine", proto::event::Closed{"taken over"});
    EXPECT_EQ(f.recorder.wait("ssh-closed", "mine")["reason"], "taken over");
    // The pane's disconnect must not end the session for the window that has it now.
    f.sessions->disconnect("mine");
    client->send_request("", proto::request::List{});
    ASSERT_TRUE(fake.wait_for([](const auto& r) { return is_request<proto::request::List>(r); }));
    for (const auto& r : fake.received()) EXPECT_FALSE(is_request<proto::request::Close>(r));
}

TEST(DaemonClient, InputCutReachesThePageAsANotice) {
    ClientFixture f;
    FakeDaemon fake(FakeDaemon::greet);
    auto client = f.connected();
    ASSERT_TRUE(client);
    fake.send_event("pasted", proto::event::InputCut{});
    EXPECT_EQ(f.recorder.wait("ssh-notice", "pasted")["notice"], "inputCut");
}

}  // namespace
}  // namespace quorvane::test

namespace quorvane::test {
namespace {

// The process-wide client: decided once, then only peeked at by the exit path and the settings save.
// Each test starts from an empty cache and empties it again while its runtime still runs, so the
// tests also pass one after another in one process (a ctest entry runs them so).
class DaemonClientCache : public testing::Test {
protected:
    void SetUp() override { daemon::reset_daemon_client_for_tests(); }
    void TearDown() override { daemon::reset_daemon_client_for_tests(); }
    ClientFixture f;
};

TEST_F(DaemonClientCache, ExitPathDetachesEverySessionAndSettingsOffAsksForShutdown) {
    FakeDaemon fake(FakeDaemon::greet);
    EXPECT_EQ(daemon::peek_daemon_client(), nullptr);
    daemon::shutdown_if_connected(f.app, *f.sessions);  // nothing to ask yet, and nothing is started
    daemon::detach_all_and_flush(1s);
    EXPECT_EQ(fake.connections(), 0);

    auto client = f.run(daemon::daemon_client(f.app, *f.sessions, std::nullopt));
    ASSERT_TRUE(client);
    EXPECT_EQ(f.run(daemon::daemon_client(f.app, *f.sessions, std::nullopt)), client);
    EXPECT_EQ(daemon::peek_daemon_client(), client);
    daemon::attach_daemon_session(f.app, *f.sessions, "x-1", client);
    daemon::attach_daemon_session(f.app, *f.sessions, "x-2", client);
    f.sessions->disconnect("x-2");  // ended: still detached, as the id stays daemon-held
    daemon::detach_all_and_flush(1s);
    for (const char* id : {"x-1", "x-2"}) {
        EXPECT_TRUE(fake.wait_for([&](const FakeDaemon::Received& r) {
            return is_request<proto::request::Detach>(r) && r.session_id == id;
        })) << id;
    }
    daemon::shutdown_if_connected(f.app, *f.sessions);
    EXPECT_TRUE(fake.wait_for([](const FakeDaemon::Received& r) {
        return is_request<proto::request::Shutdown>(r) && r.session_id.empty();
    }));
    EXPECT_EQ(fake.connections(), 1);
}

TEST_F(DaemonClientCache, AnEndedConnectionIsReplacedAndShutdownTakesANewOne) {
    FakeDaemon fake(FakeDaemon::greet);
    auto first = f.run(daemon::daemon_client(f.app, *f.sessions, std::nullopt));
    ASSERT_TRUE(first);
    fake.drop_client();
    for (int i = 0; i < 500 && !first->ended(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(first->ended());
    daemon::shutdown_if_connected(f.app, *f.sessions);
    EXPECT_TRUE(fake.wait_for([](const FakeDaemon::Received& r) { return is_request<proto::request::Shutdown>(r); }));
    EXPECT_EQ(fake.connections(), 2);
    fake.drop_client();  // as the daemon does once it has shut down; this one serves one client at a time
    auto second = f.run(daemon::daemon_client(f.app, *f.sessions, std::nullopt));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->ended());
    EXPECT_EQ(daemon::peek_daemon_client(), second);
}

TEST_F(DaemonClientCache, NoDaemonAndNoProgramIsFinal) {
    EXPECT_EQ(f.run(daemon::daemon_client(f.app, *f.sessions, f.home.root() / "missing-daemon")), nullptr);
    // A daemon that appears later is not tried: the first answer holds for the process.
    FakeDaemon fake(FakeDaemon::greet);
    EXPECT_EQ(f.run(daemon::daemon_client(f.app, *f.sessions, std::nullopt)), nullptr);
    EXPECT_EQ(daemon::peek_daemon_client(), nullptr);
    EXPECT_EQ(fake.connections(), 0);
}

}  // namespace
}  // namespace quorvane::test
