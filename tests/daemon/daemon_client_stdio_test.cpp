// Daemon-held local sessions through the real program's window-less host and the real daemon
// program, which the host finds beside itself and starts when its socket is absent.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "daemon/fake_daemon.h"
#include "daemon/probe_client.h"
#include "proto/socket_path.h"
#include "support/build_paths.h"
#include "support/host_process.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "util/lasting_program.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// Each test stores settings in a temporary home, starts the host program and drives it with
// numbered calls, then checks its answers, its events and the state left on disk. Local shells are
// opened through connect, and session_is_daemon tells whether the daemon or the host itself holds
// them. The cases cover sessions that outlive a host, the fall back to shells in the host when the
// daemon is off, absent or refused, and the autostart entry written at start. Settings,
// environment and fake daemons must be in place before the host starts.
Json params() { return {{"shell", "/bin/sh"}, {"cwd", "/"}, {"cols", 80}, {"rows", 24}}; }

// A failed open is recorded without stopping the test, and the empty string is returned in place
// of a session id. The number must be one the test has not used for another call to this host.
std::string connect(HostProcess& host, int id) {
    Json a = host.call(id, "local_connect", {{"params", params()}});
    EXPECT_TRUE(a["ok"].is_string()) << a;
    return a["ok"].is_string() ? a["ok"].get<std::string>() : "";
}

TEST(DaemonClientStdio, SessionLivesInTheStartedDaemonAndTakesResizes) {
    // Locals are destroyed in reverse order, so the host goes first and the temporary home last,
    // after the daemon's stopper.
    TempHome home;
    StopDaemonAtEnd stop;
    save_use_daemon(true);
    HostProcess host;
    const std::string id = connect(host, 1);
    EXPECT_EQ(host.call(2, "session_is_daemon", {{"sessionId", id}})["ok"], true);
    EXPECT_GT(daemon_pid(), 0);
    EXPECT_EQ(host.call(3, "ssh_resize", {{"sessionId", id}, {"cols", 120}, {"rows", 40}})["ok"], nullptr);
    host.type(4, id, "stty size\r");
    // stty prints rows before columns, so 120 columns by 40 rows reads "40 120"; the shell was
    // opened at 24 by 80.
    EXPECT_TRUE(host.output_has(id, "40 120"));
    // A second pane goes to the same daemon, which is not started twice.
    const std::string second = connect(host, 5);
    EXPECT_NE(second, id);
    EXPECT_EQ(host.call(6, "session_is_daemon", {{"sessionId", second}})["ok"], true);
    EXPECT_EQ(host.quit(), 0);
}

TEST(DaemonClientStdio, SessionSurvivesARestartAndReplaysItsOutput) {
    TempHome home;
    StopDaemonAtEnd stop;
    save_use_daemon(true);
    std::string id;
    {
        HostProcess first;
        id = connect(first, 1);
        first.type(2, id, "echo MARK1\r");
        // Seeing the mark before quitting makes sure the shell has run the command, so the replay
        // below has something to show.
        EXPECT_TRUE(first.output_has(id, "MARK1"));
        EXPECT_EQ(first.quit(), 0);
    }
    HostProcess second;
    Json list = second.call(1, "daemon_sessions");
    ASSERT_TRUE(list["ok"].is_array()) << list;
    ASSERT_EQ(list["ok"].size(), 1u) << list;
    const Json& entry = list["ok"][0];
    EXPECT_EQ(entry["id"], id);
    // The first host has quit, so the session is held but nobody is attached to it.
    EXPECT_EQ(entry["attached"], false);
    EXPECT_TRUE(entry["ageSecs"].is_number_unsigned());
    EXPECT_EQ(entry["cwd"], "/");
    std::vector<std::string> keys;
    for (const auto& [key, value] : entry.items()) keys.push_back(key);
    // The order of the keys is checked as well as their names; sorted keys would put ageSecs
    // first.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ageSecs", "attached", "cwd"}));

    // Asking from position 0 requests the whole output. An answer starting at 0 with nothing lost
    // means the replay has no gap.
    Json attached = second.call(2, "local_reattach", {{"sessionId", id}, {"since", 0}});
    ASSERT_TRUE(attached["ok"].is_object()) << attached;
    EXPECT_EQ(attached["ok"]["from"], 0);
    EXPECT_EQ(attached["ok"]["lost"], false);
    EXPECT_GT(attached["ok"]["position"].get<std::uint64_t>(), 0u);
    // This host has typed nothing yet, so the mark can only come from the replayed output.
    EXPECT_TRUE(second.output_has(id, "MARK1"));
    EXPECT_EQ(second.call(3, "session_is_daemon", {{"sessionId", id}})["ok"], true);
    // The pane types into it again, and closing the pane ends it in the daemon.
    second.type(4, id, "echo MARK2\r");
    EXPECT_TRUE(second.output_has(id, "MARK2"));
    EXPECT_EQ(second.call(5, "ssh_disconnect", {{"sessionId", id}})["ok"], nullptr);
    EXPECT_FALSE(second.closed(id).is_null());
    EXPECT_EQ(second.call(6, "daemon_sessions")["ok"], Json::array());
    EXPECT_EQ(second.quit(), 0);
}

// Once the end of a daemon-held session is known, input and resizes to it are refused as for any
// ended session, instead of being taken for a shell that is gone.
TEST(DaemonClientStdio, AnEndedSessionRefusesInputAndResizes) {
    TempHome home;
    StopDaemonAtEnd stop;
    save_use_daemon(true);
    HostProcess host;
    // Each use takes two request numbers, id and id + 1, so the calls below take 3 and 4, then 12
    // and 13.
    auto expect_refused = [&](int id, const std::string& session) {
        EXPECT_EQ(host.call(id, "ssh_send", {{"sessionId", session}, {"b64", "aGk="}})["err"], "no such session");
        EXPECT_EQ(host.call(id + 1, "ssh_resize", {{"sessionId", session}, {"cols", 90}, {"rows", 30}})["err"],
                  "no such session");
    };
    const std::string exited = connect(host, 1);
    host.type(2, exited, "exit\r");
    // The refusals are promised only once the host knows of the end, so the closed event has to be
    // awaited before they are checked.
    ASSERT_FALSE(host.closed(exited).is_null());
    expect_refused(3, exited);

    const std::string orphaned = connect(host, 10);
    // Input is accepted while the daemon lives, which ties the later refusal to its death.
    ASSERT_EQ(host.call(11, "ssh_send", {{"sessionId", orphaned}, {"b64", "aGk="}})["ok"], nullptr);
    const pid_t daemon = daemon_pid();
    ASSERT_GT(daemon, 0);
    // SIGKILL leaves the daemon no chance to report the end of its sessions, so the host has to
    // conclude it from losing the daemon.
    ASSERT_EQ(::kill(daemon, SIGKILL), 0);
    ASSERT_FALSE(host.closed(orphaned).is_null());
    expect_refused(12, orphaned);
    EXPECT_EQ(host.quit(), 0);
}

TEST(DaemonClientStdio, ReattachOfAnUnknownSessionGivesTheDaemonsText) {
    TempHome home;
    StopDaemonAtEnd stop;
    save_use_daemon(true);
    HostProcess host;
    Json a = host.call(1, "local_reattach", {{"sessionId", "no-such-id"}});
    EXPECT_EQ(a["err"], "no such session") << a;
    // A failed reattach must not leave the id recorded as a daemon session.
    EXPECT_EQ(host.call(2, "session_is_daemon", {{"sessionId", "no-such-id"}})["ok"], false);
    // Closing what the daemon does not know is still fine.
    EXPECT_EQ(host.call(3, "daemon_close", {{"sessionId", "no-such-id"}})["ok"], nullptr);
    EXPECT_EQ(host.quit(), 0);
}

TEST(DaemonClientStdio, DaemonOffListsNothingAndStartsNoDaemon) {
    TempHome home;
    // No setting is stored here, so this also checks that the daemon is off by default.
    HostProcess host;
    EXPECT_EQ(host.call(1, "daemon_sessions")["ok"], Json::array());
    EXPECT_EQ(host.call(2, "local_reattach", {{"sessionId", "x"}, {"since", nullptr}})["err"], "daemon disabled");
    const std::string id = connect(host, 3);
    EXPECT_EQ(host.call(4, "session_is_daemon", {{"sessionId", id}})["ok"], false);
    // A missing socket shows that none of the calls above started a daemon.
    EXPECT_FALSE(fs::exists(proto::daemon_socket_path()));
    host.end_session(5, id);
    EXPECT_EQ(host.quit(), 0);
}

TEST(DaemonClientStdio, UnreadableConfigurationCountsAsDaemonOff) {
    TempHome home;
    save_use_daemon(true);
    fs::path file;
    // The file is looked up by name, so the test does not depend on where in the home the settings
    // are kept.
    for (const auto& e : fs::recursive_directory_iterator(home.root())) {
        if (e.path().filename() == "servers.toml") file = e.path();
    }
    ASSERT_FALSE(file.empty());
    { std::ofstream(file) << "settings = [\n"; }
    // The stream that broke the file was a temporary, closed at the end of its statement, so the
    // host reads the finished text. The array is never closed, which makes it invalid TOML,
    // although the setting stored before had the daemon on.
    HostProcess host;
    EXPECT_EQ(host.call(1, "daemon_sessions")["ok"], Json::array());
    EXPECT_EQ(host.call(2, "local_reattach", {{"sessionId", "x"}})["err"], "daemon disabled");
    const std::string id = connect(host, 3);
    EXPECT_EQ(host.call(4, "session_is_daemon", {{"sessionId", id}})["ok"], false);
    EXPECT_FALSE(fs::exists(proto::daemon_socket_path()));
    host.end_session(5, id);
    EXPECT_EQ(host.quit(), 0);
}

// The page's "daemon-unavailable" events so far.
std::vector<Json> unavailable_notices(const HostProcess& host) {
    // Looks only at the lines received up to now and does not wait, so call it after an answer
    // that the notice must precede.
    std::vector<Json> found;
    for (const auto& line : host.lines()) {
        if (line.value("event", "") == "daemon-unavailable") found.push_back(line["payload"]);
    }
    return found;
}

TEST(DaemonClientStdio, WithoutADaemonProgramShellsRunInProcess) {
    TempHome home;
    TempDir install;
    const auto binary = install.path() / "quorvane";
    // Only the application is copied, so the search beside the program finds no daemon.
    fs::copy_file(build::quorvane(), binary);
    save_use_daemon(true);
    HostProcess host(binary.string());
    const std::string id = connect(host, 1);
    EXPECT_EQ(host.call(2, "session_is_daemon", {{"sessionId", id}})["ok"], false);
    host.type(3, id, "echo in-process\r");
    EXPECT_TRUE(host.output_has(id, "in-process"));
    // The error differs from "daemon disabled": here the setting is on, but no daemon can be
    // reached.
    EXPECT_EQ(host.call(4, "local_reattach", {{"sessionId", "x"}})["err"], "daemon unavailable");
    EXPECT_EQ(host.call(5, "daemon_sessions")["ok"], Json::array());
    // The page is told once why, however many shells follow.
    const std::string second = connect(host, 7);
    // Comparing with a list of one also proves that the second shell and the failed reattach added
    // no notice.
    EXPECT_EQ(unavailable_notices(host), std::vector<Json>{Json({{"reason", "the daemon program quorvane-daemon was not found"}})});
    host.end_session(6, id);
    host.end_session(8, second);
    EXPECT_EQ(host.quit(), 0);
}

// The daemon refuses a runtime folder that others may enter; the page learns that is why.
TEST(DaemonClientStdio, ARuntimeFolderOthersMayEnterIsNamedAsTheReason) {
    TempHome home;
    // The agents' socket would otherwise share the folder and tighten it at start.
    ScopedEnv agent_socket("QUORVANE_AGENT_SOCK", (home.root() / "agents" / "agent.sock").string());
    StopDaemonAtEnd stop;
    const auto runtime = proto::daemon_runtime_dir();
    fs::create_directories(runtime);
    // The mode is set explicitly because the one given at creation depends on the umask.
    fs::permissions(runtime, fs::perms(0755));
    save_use_daemon(true);
    HostProcess host;
    const std::string id = connect(host, 1);
    EXPECT_EQ(host.call(2, "session_is_daemon", {{"sessionId", id}})["ok"], false);
    EXPECT_EQ(unavailable_notices(host),
              std::vector<Json>{Json({{"reason", "runtime folder " + runtime.string() + " has mode 0755, not 0700"}})});
    host.end_session(3, id);
    EXPECT_EQ(host.quit(), 0);
}

// Every start brings the autostart entry in line with the stored setting and the program's place.
TEST(DaemonClientStdio, StartUpSyncsTheAutostartEntry) {
    TempHome home;
    TempDir install;
    const auto binary = install.path() / "quorvane";
    fs::copy_file(build::quorvane(), binary);
    const auto entry = home.config_home() / "autostart" / "quorvane-daemon.desktop";
    // Runs the host from start to a clean exit, so the entry can be checked as soon as this
    // returns.
    auto start = [&] {
        HostProcess host(binary.string());
        EXPECT_EQ(host.quit(), 0);
    };
    save_use_daemon(true);
    // Whatever entry is found after the next start was then written by that start. Removing a file
    // that is not there is no error.
    fs::remove(entry);
    start();
    // The outcome depends on the machine: with a lasting daemon program installed the entry must
    // name it, otherwise there must be no entry.
    if (auto installed = util::lasting_program("quorvane-daemon", binary)) {
        std::ifstream in(entry);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(installed->string()), std::string::npos) << "the daemon installed on this machine\n"
                                                                     << text;
    } else {
        EXPECT_FALSE(fs::exists(entry)) << "no daemon program beside the application";
    }

    { std::ofstream(install.path() / "quorvane-daemon") << "#!/bin/sh\n"; }
    start();
    std::ifstream in(entry);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program beside the application is named even though the file just written has no execute
    // permission. The path stands in quotes in the Exec line.
    EXPECT_NE(text.find("Exec=\"" + (install.path() / "quorvane-daemon").string() + "\" --autostart\n"), std::string::npos)
        << text;

    fs::path file;
    for (const auto& e : fs::recursive_directory_iterator(home.root())) {
        if (e.path().filename() == "servers.toml") file = e.path();
    }
    ASSERT_FALSE(file.empty());
    { std::ofstream(file) << "settings = [\n"; }
    start();
    // The start before this one left an entry behind, so this checks that it is removed, not
    // merely left unwritten.
    EXPECT_FALSE(fs::exists(entry)) << "an unreadable configuration counts as the daemon off";
}

// The build's own program names an installed daemon, which outlives a cleaned build; the build
// folder and a file that cannot run are passed over on PATH.
TEST(DaemonClientStdio, FromTheBuildTheAutostartEntryNamesTheInstalledDaemon) {
    TempHome home;
    TempDir install;
    const auto not_runnable = install.path() / "plain";
    const auto bin = install.path() / "bin";
    fs::create_directories(not_runnable);
    fs::create_directories(bin);
    { std::ofstream(not_runnable / "quorvane-daemon") << "#!/bin/sh\n"; }
    { std::ofstream(bin / "quorvane-daemon") << "#!/bin/sh\n"; }
    // A file made through a stream has no execute permission; granting it here is what sets this
    // copy apart from the one in "plain".
    fs::permissions(bin / "quorvane-daemon", fs::perms::owner_all);
    const auto entry = home.config_home() / "autostart" / "quorvane-daemon.desktop";
    save_use_daemon(true);
    {
        const std::string build = fs::path(build::quorvane()).parent_path().string();
        // The order matters: the build folder and "plain" come before "bin", so the host must pass
        // over both to reach the right one. The block puts PATH back once the host has quit.
        ScopedEnv path("PATH", build + ":" + not_runnable.string() + ":" + bin.string() + ":" + std::getenv("PATH"));
        HostProcess host(build::quorvane());
        EXPECT_EQ(host.quit(), 0);
    }
    std::ifstream in(entry);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec=\"" + (bin / "quorvane-daemon").string() + "\" --autostart\n"), std::string::npos) << text;
}

TEST(DaemonClientStdio, DaemonOfAnotherVersionIsNeitherUsedNorStartedAgain) {
    TempHome home;
    save_use_daemon(true);
    // The fake answers only the greeting, with numbers the host must take for another version. It
    // is set up before the host so that the host finds its socket in use and starts no daemon.
    FakeDaemon fake([](FakeDaemon& d, const std::string&, const proto::DaemonRequest& r) {
        if (std::holds_alternative<proto::request::Hello>(r)) d.send_event("", proto::event::Hello{3, 1});
    });
    HostProcess host;
    const std::string id = connect(host, 1);
    EXPECT_EQ(host.call(2, "session_is_daemon", {{"sessionId", id}})["ok"], false);
    const std::string again = connect(host, 3);
    EXPECT_EQ(host.call(4, "session_is_daemon", {{"sessionId", again}})["ok"], false);
    host.end_session(5, id);
    host.end_session(6, again);
    EXPECT_EQ(host.quit(), 0);
    // Two shells were opened over one connection, so the refusal is remembered instead of being
    // tried again for each shell.
    EXPECT_EQ(fake.connections(), 1);
    for (const auto& r : fake.received()) EXPECT_FALSE(is_request<proto::request::Open>(r));
}

TEST(DaemonClientStdio, SettingTheDaemonOffAsksItToShutDown) {
    TempHome home;
    StopDaemonAtEnd stop;
    save_use_daemon(true);
    HostProcess host;
    const std::string id = connect(host, 1);
    // The process id is taken while the daemon is running, since it is needed after the daemon has
    // gone.
    const pid_t pid = daemon_pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(host.call(2, "save_settings", {{"settings", {{"useDaemon", false}}}})["ok"], nullptr);
    // Waits at most 100 times 50 ms, about 5 seconds, because the shutdown may finish after the
    // call has been answered.
    for (int i = 0; i < 100 && process_alive(pid); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(process_alive(pid));
    // Its sessions went with it, and the pane is told so.
    Json closed = host.closed(id);
    ASSERT_FALSE(closed.is_null());
    EXPECT_EQ(host.quit(), 0);
}

}  // namespace
}  // namespace quorvane::test
