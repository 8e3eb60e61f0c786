// Pane registration with its admission rules, the page's dispatch of remote requests, and the
// lookup of agent programs under local shells.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "config/store.h"
#include "coord/coord_json.h"
#include "coord/dispatch.h"
#include "coord_fixture.h"
#include "local/detail/local_session.h"
#include "procs/agents.h"
#include "support/temp_home.h"

namespace quorvane::coord {
namespace {

using namespace std::chrono_literals;
using test::CoordFixture;

// Registers panes with `coord_update` against a store in a temporary home, hands requests to the
// dispatch as if their signature had been checked, and looks for agent programs under shells.
// `update` builds plain registration arguments that the tests then alter. The agent search runs
// first on invented process tables and command lines, then on real forked process trees. Those
// trees get a process group of their own, so that a test can end all of it with one signal and
// then reap the shell.
Json update(std::string id, std::string cwd, std::string kind = "local") {
    return Json{{"sessionId", std::move(id)}, {"name", "p"}, {"cwd", std::move(cwd)}, {"agentState", "idle"}, {"kind", std::move(kind)}, {"tui", false}};
}

TEST(PaneRegistration, DecidesWhoTakesPartAndKeepsTheDecision) {
    // Comes before the store is written, so that the file lands in the temporary home.
    test::TempHome home;
    auto config = config::default_config();
    config::Project off_first{.path = "/work/app", .coord = false};
    // The same folder as the project before it but for case and the last slash, and with
    // coordination on. "/work/app" is admitted, so matching ignores both differences, and an
    // earlier project that is off doesn't end the search.
    config::Project on{.path = "/Work/App/", .coord = true};
    // An empty path must match nothing. Taken as a prefix it would admit every local folder,
    // "/work/application" and the empty one included.
    config::Project empty{.path = "", .coord = true};
    config.projects = {off_first, on, empty};
    config::Server srv;
    srv.id = "srv";
    srv.coordAllowed = true;
    config.servers.push_back(srv);
    ASSERT_TRUE(config::write_store(config));

    CoordFixture f;
    // Being inside a folder goes by whole path parts: "/work/app/src" is inside "/work/app",
    // "/work/application" is not. An override of false beats a project that would admit the pane,
    // while null counts as not given, for the override and for the server. Server ids are compared
    // with their case.
    const struct {
        const char* name;
        Json args;
        bool allowed;
    } cases[] = {
        {"inside a project with coordination on", update("a", "/work/app/src"), true},
        {"the project folder itself", update("b", "/work/app"), true},
        {"a folder that only starts alike", update("c", "/work/application"), false},
        {"no folder", update("d", ""), false},
        {"a saved server that allows it", [] { auto a = update("e", "/elsewhere", "ssh"); a["serverId"] = "srv"; return a; }(), true},
        {"server id in another case", [] { auto a = update("g", "/elsewhere", "ssh"); a["serverId"] = "SRV"; return a; }(), false},
        // A remote pane reports its folder through its own output: no local project admits it.
        {"a remote pane in a project's folder", update("h", "/work/app", "ssh"), false},
        {"override refuses", [] { auto a = update("i", "/work/app"); a["allowOverride"] = false; return a; }(), false},
        {"null override and server", [] { auto a = update("j", "/work/app"); a["allowOverride"] = nullptr; a["serverId"] = nullptr; return a; }(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = f.call("coord_update", c.args);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, Json(c.allowed));
        // The decision is both the command's result and a field of the stored pane. They have to
        // agree, as targets are resolved by the stored one.
        EXPECT_EQ(f.state().panes.with([&](auto& p) { return p.at(c.args["sessionId"]).allowed; }), c.allowed);
    }
    // A pane stored with a folder keeps its decision when it moves; one without decides afresh.
    EXPECT_EQ(*f.call("coord_update", update("c", "/work/app")), Json(false));
    EXPECT_EQ(*f.call("coord_update", update("d", "/work/app")), Json(true));

    // A document that does not parse admits nobody and fails nothing.
    std::ofstream(home.config_home() / "Quorvane" / "servers.toml") << "not = [toml";
    EXPECT_EQ(*f.call("coord_update", update("k", "/work/app")), Json(false));
    EXPECT_TRUE(f.state().panes.with([](auto& p) { return p.contains("k"); }));

    auto bad = update("l", "/work/app");
    // A wrong type is refused while the arguments are taken, before anything is stored, as the
    // missing record shows.
    bad["tui"] = "yes";
    EXPECT_EQ(f.call("coord_update", bad).error(),
              "invalid args `tui` for command `coord_update`: invalid type: string \"yes\", expected a boolean");
    EXPECT_FALSE(f.state().panes.with([](auto& p) { return p.contains("l"); }));
}

TEST(PaneRegistration, ASpawnedPaneStartsWhenItsAgentShowsIdle) {
    // Registration reads the store, and the temporary home keeps the user's own settings out of
    // the test.
    test::TempHome home;
    CoordFixture f;
    f.state().spawned.with([](TextSet& s) { s.insert("s"); });
    auto started = [&] { return f.state().spawned_idle.with([](TextSet& s) { return s.contains("s"); }); };
    // Each pair misses by one thing: the case of the state, the `tui` flag, the state itself. None
    // of them may leave a mark, or the check after the loop would prove nothing.
    for (auto [state, tui] : {std::pair{"Idle", true}, {"idle", false}, {"working", true}}) {
        auto args = update("s", "");
        args["agentState"] = state;
        args["tui"] = tui;
        ASSERT_TRUE(f.call("coord_update", args));
        EXPECT_FALSE(started()) << state << " " << tui;
    }
    // `update` already says "idle", so only `tui` is missing.
    auto args = update("s", "");
    args["tui"] = true;
    ASSERT_TRUE(f.call("coord_update", args));
    EXPECT_TRUE(started());
}

// The request as the check of its signature hands it on.
command::Result dispatch_signed(CoordFixture& f, Json request) {
    // A local object that the coroutine uses. It lives long enough because `get` below blocks
    // until the coroutine has ended.
    coord::Coordination coordination{*f.sessions, f.state()};
    return boost::asio::co_spawn(f.runtime.io(), dispatch_signed_request(f.app, coordination, "pane", std::move(request), std::chrono::steady_clock::now()),
                                 boost::asio::use_future)
        .get();
}

TEST(CoordDispatch, StampsTheAskerAndRendersTheReply) {
    CoordFixture f;
    f.state().enabled = true;
    f.add_pane("pane", "me", true, "/w");
    // A body that is no object fails the call itself, so there is no reply to render.
    for (const Json& request : {Json::array(), Json("ping"), Json(3), Json(nullptr)}) {
        SCOPED_TRACE(request.dump());
        EXPECT_EQ(dispatch_signed(f, request).error(), "request must be an object");
    }

    // The request claims to come from "other", and the answer describes "pane": the dispatch sets
    // the asker and ignores the claim. A budget that is no number doesn't silence the answer.
    auto who = dispatch_signed(f, {{"op", "whoami"}, {"from", "other"}, {"budget", "x"}});
    ASSERT_TRUE(who);
    EXPECT_EQ(*who, Json({{"display", "me (pane)  /w"},
                          {"ok", true},
                          {"reply", {{"allowed", true}, {"cwd", "/w"}, {"name", "me"}, {"ok", true}, {"sessionId", "pane"}}},
                          {"silent", false}}));
    // An unknown op, here a missing one, is an ordinary result whose `ok` is false, unlike the
    // call failures above.
    auto refused = dispatch_signed(f, {{"budget", 0}});
    EXPECT_EQ((*refused)["display"], "unknown op ''");
    EXPECT_EQ((*refused)["ok"], false);
}

TEST(CoordDispatch, AnAnswerAfterTheBudgetIsSilent) {
    CoordFixture f;
    f.state().enabled = true;
    f.add_pane("pane", "me", true);
    f.add_pane("w", "w1", true);
    // The wait takes 1.1 s. That is past a budget of 0 but not past 1, which fits a count in whole
    // seconds. Neither -1 nor 0.5 acts as a limit: both would have been exceeded, yet the answer
    // isn't silent.
    const struct {
        Json budget;
        bool silent;
    } cases[] = {{0, true}, {1, false}, {-1, false}, {0.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget.dump());
        // A wait that lasts a little over a second.
        Json request{{"op", "wait"}, {"target", "w1"}, {"state", "never"}, {"timeoutMs", 1100}, {"budget", c.budget}};
        auto r = dispatch_signed(f, request);
        ASSERT_TRUE(r);
        // A silent result still carries its text; the flag alone tells the page not to deliver it.
        EXPECT_EQ((*r)["display"], "timeout");
        EXPECT_EQ((*r)["silent"], c.silent);
    }
}

// Stands in for command lines that can't be read, so the table below is judged by process names
// alone.
const procs::CommandLineOf no_command_line = [](pid_t) { return std::string(); };

TEST(AgentSearch, FindsTheNearestAgentDownToFiveLevels) {
    // Rows are pid, parent pid, name. The searches start at pid 1, the shell, which needs no row
    // of its own.
    auto table_of = [](std::vector<std::tuple<pid_t, pid_t, const char*>> rows) {
        std::vector<procs::ProcessInfo> table;
        for (auto [pid, ppid, name] : rows) table.push_back(procs::ProcessInfo{.pid = pid, .name = name, .ppid = ppid});
        return table;
    };
    // Levels are counted from the shell: in "depth five" pid 6 hangs below 5, 4, 3, 2 and 1, which
    // is the last level searched, and one more wrapper hides the agent. The search goes level by
    // level, so "gemini" at level one wins over "claude" at level two although its row comes
    // later. The loop lists pid 2 below both 1 and 3, and a search that didn't stop would circle
    // between 2 and 3.
    const struct {
        const char* name;
        std::vector<procs::ProcessInfo> table;
        std::optional<std::string> agent;
    } cases[] = {
        {"grandchild", table_of({{2, 1, "node.exe"}, {3, 2, "codex.exe"}}), "codex"},
        {"depth five", table_of({{2, 1, "a"}, {3, 2, "b"}, {4, 3, "c"}, {5, 4, "d"}, {6, 5, "Claude.EXE"}}), "claude"},
        {"depth six", table_of({{2, 1, "a"}, {3, 2, "b"}, {4, 3, "c"}, {5, 4, "d"}, {6, 5, "e"}, {7, 6, "claude"}}), std::nullopt},
        {"the shell itself is not looked at", table_of({{1, 0, "codex"}, {2, 1, "bash"}}), std::nullopt},
        {"a child wins over a deeper one", table_of({{2, 1, "x"}, {3, 2, "claude"}, {4, 1, "gemini"}}), "gemini"},
        {"names that only look alike", table_of({{2, 1, "claude-code.exe"}, {3, 1, "claudex"}, {4, 1, "/usr/bin/node"}}),
         std::nullopt},
        {"a loop of parent links ends", table_of({{2, 1, "x"}, {3, 2, "y"}, {2, 3, "x"}}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(procs::find_pane_agent(procs::children_map(c.table), 1, no_command_line), c.agent);
    }
    // Backslash paths, capitals and the ".cmd" ending are all dropped, whatever the platform the
    // test runs on.
    EXPECT_EQ(procs::agent_name_key("C:\\bin\\Codex.cmd"), "codex");
}

// The command lines of the npm-installed agents as /proc shows them, and of programs that only
// mention one.
TEST(AgentSearch, AnInterpretersProgramIsTheScriptItRuns) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        const char* image;
        // Arguments are separated by NUL bytes, so the literals need the `s` suffix: from a plain
        // literal the string would end at the first one. A digit right after `\0` in a new row
        // would be read as part of the octal escape.
        std::string command_line;
        // For an interpreter the first argument that is a program decides, and later ones are only
        // its arguments, as with "server.js" followed by "claude". Options are skipped, and `-r`
        // takes its value along. After `-e` there is code and no script. A package directory has
        // to match in full, so "codex-tools" is not "codex". A script run by bash doesn't count.
        std::optional<std::string> agent;
    } cases[] = {
        {"gemini through its bin link", "node", "node\0/usr/local/bin/gemini\0"s, "gemini"},
        {"gemini relaunched with a heap option", "node",
         "/usr/bin/node\0--max-old-space-size=12051\0/usr/local/bin/gemini\0"s, "gemini"},
        {"gemini's bundle", "node", "node\0/usr/lib/node_modules/@google/gemini-cli/bundle/gemini.js\0-p\0hi\0"s,
         "gemini"},
        {"codex's launcher", "node", "node\0/usr/local/bin/codex\0"s, "codex"},
        {"codex's launcher by its file", "node", "node\0/usr/lib/node_modules/@openai/codex/bin/codex.js\0resume\0"s,
         "codex"},
        {"codex's native program", "codex",
         "/usr/lib/node_modules/@openai/codex/node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex\0"s,
         "codex"},
        {"claude's native program", "claude", "claude\0--resume\0"s, "claude"},
        {"claude's script", "node", "node\0--no-warnings\0/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js\0"s,
         "claude"},
        {"claude's fallback launcher", "node",
         "node\0/home/me/.npm-global/lib/node_modules/@anthropic-ai/claude-code/cli-wrapper.cjs\0"s, "claude"},
        {"under bun", "bun", "bun\0run\0/home/me/.bun/install/global/node_modules/@google/gemini-cli/bundle/gemini.js\0"s,
         "gemini"},
        {"a package under deno", "deno", "deno\0run\0-A\0npm:@google/gemini-cli@0.72.0\0"s, "gemini"},
        {"a versioned python", "python3.11", "/usr/bin/python3.11\0-u\0/opt/agents/codex\0"s, "codex"},
        {"after --", "node", "node\0--\0/usr/local/bin/claude\0"s, "claude"},
        {"the agent is only an argument", "node", "node\0/srv/app/server.js\0claude\0"s, std::nullopt},
        {"a preloaded module is no program", "node", "node\0-r\0/opt/claude.js\0/srv/app.js\0"s, std::nullopt},
        {"code on the command line", "node", "node\0-e\0require('/usr/local/bin/gemini')\0"s, std::nullopt},
        {"a package that only begins alike", "node", "node\0/x/node_modules/@openai/codex-tools/cli.js\0"s,
         std::nullopt},
        {"the prompt", "node", "node\0"s, std::nullopt},
        {"an unreadable command line", "node", ""s, std::nullopt},
        {"no interpreter", "bash", "bash\0/usr/local/bin/gemini\0"s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(procs::process_agent(c.image, c.command_line), c.agent);
    }
}

TEST(AgentSearch, ReadsTheCommandLinesOfInterpretersOnly) {
    using namespace std::string_literals;
    // A chain, bash over node over node, in which only the innermost runs an agent.
    std::vector<procs::ProcessInfo> table = {
        {.pid = 2, .name = "bash", .ppid = 1},
        {.pid = 3, .name = "node", .ppid = 2},
        {.pid = 4, .name = "node", .ppid = 3},
    };
    // Keeps the pids in the order of the calls, to show which command lines were read and how
    // often.
    std::vector<pid_t> asked;
    auto command_line = [&](pid_t pid) {
        asked.push_back(pid);
        // Pid 3 runs some other script, so the search has to go on below it instead of ending at
        // the first interpreter.
        return pid == 4 ? "node\0/usr/local/bin/gemini\0"s : "node\0/srv/app.js\0"s;
    };
    EXPECT_EQ(procs::find_pane_agent(procs::children_map(table), 1, command_line), "gemini");
    // Bash is not asked for, and each interpreter is read once.
    EXPECT_EQ(asked, (std::vector<pid_t>{3, 4}));
}

TEST(AgentSearch, TheTableIsReadAtMostOnceInOneAndAHalfSeconds) {
    int reads = 0;
    auto read = [&] {
        ++reads;
        return std::vector<procs::ProcessInfo>{};
    };
    // Times are handed in, so the test moves the clock itself and needs no sleep.
    const auto t0 = procs::ProcessCache::Clock::time_point{} + 1h;
    procs::ProcessCache cache(read, t0);
    auto look = [&](auto at) { cache.with_table(at, [](const auto&) {}); };
    look(t0);
    look(t0 + 1000ms);
    EXPECT_EQ(reads, 1);
    // An age of exactly 1500 ms is already enough for a new read.
    look(t0 + 1500ms);
    EXPECT_EQ(reads, 2);
}

// A shell, `depth - 1` wrapper shells below it, and a process named codex under the last one.
pid_t start_agent_chain(const std::filesystem::path& dir, int depth) {
    // The link gives the running `sleep` the name codex, so no real agent is needed.
    std::filesystem::create_symlink("/bin/sleep", dir / "codex");
    // Runs its arguments in the background and waits. The shell thus stays alive as their parent
    // and isn't replaced by its last command.
    std::ofstream(dir / "wrap.sh") << "\"$@\" & wait\n";
    std::vector<std::string> argv;
    // Each round adds one shell that starts the rest of the list. With a depth of 5 the first
    // shell is the root, four more follow at levels one to four, and codex is at level five.
    for (int i = 0; i < depth; ++i) argv.insert(argv.end(), {"/bin/sh", (dir / "wrap.sh").string()});
    // The 30 seconds bound how long a process left over from a broken run can live.
    argv.insert(argv.end(), {(dir / "codex").string(), "30"});
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        // `execv` finds the end of the list by this null pointer.
        args.push_back(nullptr);
        ::setpgid(0, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // The chain may not be up yet when the parent gets here, so the caller has to poll. It also
    // has to kill the group and reap the shell.
    return pid;
}

TEST(PaneAgents, FindsAnAgentUnderARegisteredShell) {
    test::TempDir dir;
    CoordFixture f;
    EXPECT_EQ(*f.call("pane_agents", {{"sessionIds", Json::array()}}), Json::object());
    // A session without a known shell is left out of the answer and is no error.
    EXPECT_EQ(*f.call("pane_agents", {{"sessionIds", {"ssh-pane"}}}), Json::object());

    // Five puts codex on the deepest level that is still searched.
    pid_t shell = start_agent_chain(dir.path(), 5);
    local::detail::remember_shell_pid("s1", static_cast<std::uint32_t>(shell));
    Json found;
    // The shells start one after another, so early looks may find nothing. The deadline ends the
    // polling if the agent is never found.
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        // The repeated id gives one entry and the unknown one gives none.
        found = *f.call("pane_agents", {{"sessionIds", {"s1", "s1", "other"}}});
        if (!found.empty()) break;
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(found, Json({{"s1", "codex"}}));
    // Forgotten before the process is killed, so that the record never holds a pid that the system
    // may have given to another process.
    local::detail::forget_shell_pid("s1");
    ::kill(-shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
}

// `node …/bin/gemini` under a shell, as gemini's npm link starts it: the interpreter is /bin/sh
// under the name node, which keeps running the script.
TEST(PaneAgents, FindsAnAgentThatAnInterpreterRuns) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "bin");
    std::filesystem::create_symlink("/bin/sh", dir.path() / "node");
    // The wait keeps the interpreter running with the script in its command line, while `sleep` is
    // a child of its own.
    std::ofstream(dir.path() / "bin" / "gemini") << "sleep 30 & wait\n";
    // The trailing `:` gives the outer shell something left to do. Without it the shell could
    // replace itself with the interpreter, and no child would be there to find.
    std::string line = (dir.path() / "node").string() + " " + (dir.path() / "bin" / "gemini").string() + "; :";
    pid_t shell = ::fork();
    if (shell == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    CoordFixture f;
    local::detail::remember_shell_pid("s2", static_cast<std::uint32_t>(shell));
    Json found;
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        found = *f.call("pane_agents", {{"sessionIds", {"s2"}}});
        if (!found.empty()) break;
        std::this_thread::sleep_for(200ms);
    }
    // No process here is named gemini: the interpreter shows as node, so the answer can only come
    // from its command line.
    EXPECT_EQ(found, Json({{"s2", "gemini"}}));
    local::detail::forget_shell_pid("s2");
    ::kill(-shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
}

}  // namespace
}  // namespace quorvane::coord
