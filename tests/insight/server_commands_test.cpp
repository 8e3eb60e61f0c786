// The server commands against a real sshd whose login home holds the agents' files.
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "insight/insight_commands.h"
#include "insight/remote_sessions.h"
#include "insight/server_access.h"
#include "sftp/sftp_rig.h"
#include "ssh/exec.h"
#include "ssh/live_connections.h"
#include "support/agent_home.h"

namespace quorvane::insight {
namespace {

namespace fs = std::filesystem;

using test::AgentHome;

// The declaration order matters: home is read from rig, so rig has to be built first.
struct ServerCommandsTest : ::testing::Test {
    sftp::SftpRig rig;
    fs::path home = rig.sshd.login_home();

    // The identity is passed with -c, so a commit works on a machine without any git
    // configuration. A failed ASSERT leaves only this helper, and the calling code goes on.
    void git(const std::vector<std::string>& args, const fs::path& in) {
        std::vector<std::string> argv = {"/usr/bin/git", "-C", in.string(), "-c", "user.name=T", "-c", "user.email=t@example.com"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = test::run_program(argv, "");
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    // A repository in the login home with a linked worktree "wt" on branch feat.
    fs::path remote_worktree() {
        // The first commit comes before the worktree because the new branch feat needs a commit to
        // start from. Naming the first branch main makes the result independent of git's
        // configured default.
        fs::path repo = home / "repo";
        fs::create_directories(repo);
        git({"init", "-q", "-b", "main"}, repo);
        std::ofstream(repo / "a.txt") << "a\n";
        git({"add", "a.txt"}, repo);
        git({"commit", "-q", "-m", "first"}, repo);
        git({"worktree", "add", "-q", "-b", "feat", (repo / "wt").string()}, repo);
        return repo / "wt";
    }
    // A saved server that nothing listens for.
    void save_stopped_server(const std::string& id) {
        // Copies the first saved server, so login data stay valid and only the id and port differ.
        // The port was free a moment ago, so connecting to it is refused. The store has to be
        // written back, because the commands look the id up there.
        auto c = config::load_store();
        ASSERT_TRUE(c) << c.error();
        config::Server s = c->servers.front();
        s.id = id;
        s.port = static_cast<std::uint16_t>(test::free_loopback_port());
        c->servers.push_back(s);
        ASSERT_TRUE(config::write_store(*c));
    }
};

TEST_F(ServerCommandsTest, WorktreeProbeOnANewAndOnALiveConnection) {
    auto wt = remote_worktree();
    // No live connection is registered yet, so this call has to open its own from the saved
    // server.
    auto fresh = rig.call(worktree_probe, {{"path", wt.string()}, {"serverId", "srv"}});
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_EQ((*fresh)["isWorktree"], true);
    EXPECT_EQ((*fresh)["branch"], "feat");
    // A folder that does not exist is an answer with isWorktree false, not an error; errors are
    // kept for servers that cannot be reached or found.
    auto missing = rig.call(worktree_probe, {{"path", (home / "none").string()}, {"serverId", "srv"}});
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ((*missing)["isWorktree"], false);

    // A pane's connection serves a server whose saved profile is gone.
    auto live = rig.ssh();
    ASSERT_TRUE(live) << live.error();
    ssh::register_live_connection("deleted", live->handle);
    // No server is saved under "deleted", so this can only succeed through the registered
    // connection.
    auto borrowed = rig.call(worktree_probe, {{"path", wt.string()}, {"serverId", "deleted"}});
    ASSERT_TRUE(borrowed) << borrowed.error();
    EXPECT_EQ((*borrowed)["branch"], "feat");
    EXPECT_TRUE(ssh::find_live_connection("deleted")) << "the borrowed connection stays open";

    auto spaces = rig.call(worktree_probe, {{"path", wt.string()}, {"serverId", "  "}});
    ASSERT_FALSE(spaces);
    EXPECT_EQ(spaces.error(), "server not found");
}

TEST_F(ServerCommandsTest, WorktreeProbeOfAStoppedServerAnswersTheConnectError) {
    save_stopped_server("stopped");
    // The connect error is handed on as it is. Turning it into isWorktree false would make an
    // unreachable server look like an ordinary folder.
    auto r = rig.call(worktree_probe, {{"path", "/tmp"}, {"serverId", "stopped"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "connect failed: Connection refused (os error 111)");
}

TEST_F(ServerCommandsTest, ExecOutputIsKeptUpToItsMark) {
    auto connection = rig.ssh();
    ASSERT_TRUE(connection) << connection.error();
    // Only standard output is captured, and the exit status 3 does not turn the result into an
    // error.
    auto small = test::run_task(ssh::exec_capture(*connection, "printf out; printf err >&2; exit 3", 65536));
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(*small, "out");
    // The limit is a mark at which reading stops, not an exact cut: the result may pass 65,536
    // bytes by what had already arrived, but must stay short of the 300,000 sent.
    auto big = test::run_task(ssh::exec_capture(*connection, "head -c 300000 /dev/zero", 65536));
    ASSERT_TRUE(big) << big.error();
    EXPECT_GE(big->size(), 65536u);
    EXPECT_LT(big->size(), 300000u);
}

// Gives one line without its line feed; tests that write a file in one piece add it themselves.
// The session id is the same in each line, so tests tell sessions apart by path or title.
std::string user_line(const std::string& text) {
    return Json({{"type", "user"}, {"sessionId", "abc-123"}, {"cwd", "/w"}, {"message", {{"content", text}}}}).dump();
}

TEST(RemoteSessionLogPath, StoresNamesAndDotDot) {
    struct Case {
        std::string_view home, path;
        bool accepted;
    };
    // The check works on text alone. The first path would resolve to /home/ann/.ssh/x.jsonl and is
    // refused for its ".." parts, while "..jsonl" is a plain file name and passes. The ending is
    // case-sensitive, .json is not enough, and the store folder has to lie directly in the home
    // and match in full, so .claudeX and other/.claude fail.
    const Case cases[] = {
        {"/home/ann", "/home/ann/.claude/projects/p/../../../.ssh/x.jsonl", false},
        {"/home/ann", "/home/ann/.claude/projects/p/s.JSONL", false},
        {"/home/ann", "/home/ann/.gemini/tmp/h/chats/s.json", false},
        {"/home/ann", "/home/ann/.claudeX/s.jsonl", false},
        {"/home/ann", "/home/ann/other/.claude/s.jsonl", false},
        {"/home/ann", "/home/ann/.gemini/tmp/h/s.jsonl", true},
        {"/home/ann", "/home/ann/.codex/sessions/2025/r.jsonl", true},
        {"/home/ann", "/home/ann/.codex/..jsonl", true},
        {"", "/.claude/p/s.jsonl", true},
        {"", "/home/ann/.claude/p/s.jsonl", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_remote_session_log_path(c.home, c.path), c.accepted);
    }
}

TEST_F(ServerCommandsTest, SessionListAndLogOfTheServer) {
    AgentHome files(home);
    // The fixed start with offsets of 30, 20 and 10 seconds makes the expected order, newest
    // first, claude, codex, gemini.
    auto base = test::WallTime(std::chrono::seconds(1'700'000'000));
    auto claude = files.claude_log("p/s.jsonl", {user_line("remote question")}, base + std::chrono::seconds(30));
    files.codex_log("2025/01/02/r.jsonl",
                    {Json({{"type", "session_meta"}, {"payload", {{"id", "rollout-1"}, {"cwd", "/c"}}}}).dump(),
                     Json({{"type", "event_msg"}, {"payload", {{"type", "user_message"}, {"message", "codex q"}}}}).dump()},
                    base + std::chrono::seconds(20));
    // At 40 seconds this would be the newest session and head the list; it is left out because it
    // lies too many folders down.
    files.codex_log("1/2/3/4/5/deep.jsonl", {Json({{"type", "session_meta"}, {"payload", {{"id", "rollout-2"}}}}).dump()},
                    base + std::chrono::seconds(40));
    AgentHome::write(home / ".gemini/tmp/h/chats/g.jsonl",
                     Json({{"sessionId", "gem-0001"}}).dump() + "\n" + Json({{"type", "user"}, {"content", "gq"}}).dump() + "\n",
                     base + std::chrono::seconds(10));
    // The leading space and "/srv/" take 6 bytes, so a read of 4,096 bytes keeps 4,090 of the
    // 5,000 letters.
    AgentHome::write(home / ".gemini/tmp/h/.project_root", " /srv/" + std::string(5000, 'p'), base);
    // This file really exists and holds a readable log, so the refusal further down comes from its
    // path and not from a failed open.
    AgentHome::write(home / ".ssh/x.jsonl", user_line("secret") + "\n", base);

    auto list = rig.call(claude_sessions_remote, {{"serverId", "srv"}});
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 3u) << list->dump();
    EXPECT_EQ((*list)[0]["path"], claude.string());
    EXPECT_EQ((*list)[0]["mtimeMs"], 1'700'000'030'000u);
    EXPECT_EQ((*list)[1]["agent"], "codex");
    EXPECT_EQ((*list)[2]["agent"], "gemini");
    // Only the first 4,096 bytes of the project root are read, and then trimmed.
    EXPECT_TRUE((*list)[2]["cwd"] == "/srv/" + std::string(4096 - 6, 'p')) << (*list)[2]["cwd"].dump().size();

    auto log = rig.call(session_log_remote, {{"serverId", "srv"}, {"path", claude.string()}});
    ASSERT_TRUE(log) << log.error();
    EXPECT_EQ(log->dump(), R"([{"role":"user","text":"remote question"}])");
    const std::string escape = (home / ".claude/projects/p/../../../.ssh/x.jsonl").string();
    auto refused = rig.call(session_log_remote, {{"serverId", "srv"}, {"path", escape}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "path outside agent session stores");
    // A missing file inside a store passes the path check and fails only at the open, so its error
    // names the path. The reason after the prefix is left unchecked.
    const std::string missing = (home / ".claude/projects/p/none.jsonl").string();
    auto absent = rig.call(session_log_remote, {{"serverId", "srv"}, {"path", missing}});
    ASSERT_FALSE(absent);
    EXPECT_TRUE(absent.error().starts_with("open " + missing + ": ")) << absent.error();

    // Past the window the first line of the tail is dropped, whole or not.
    std::string first = user_line("first"), last = user_line("last") + "\n";
    // The padding brings the file to exactly 262,145 bytes, one more than the window. The window
    // then starts at offset 1, inside the first line, and what is left of that line is dropped.
    // The spaces before the last line are harmless, as JSON allows leading white space.
    AgentHome::write(claude, first + "\n" + std::string(262'145 - first.size() - 1 - last.size(), ' ') + last, base);
    auto tail = rig.call(session_log_remote, {{"serverId", "srv"}, {"path", claude.string()}});
    ASSERT_TRUE(tail) << tail.error();
    EXPECT_EQ(tail->dump(), R"([{"role":"user","text":"last"}])");
}

TEST_F(ServerCommandsTest, UsageOfTheServerReadsOnlyProjectFoldersOfTheClaudeRoot) {
    AgentHome files(home);
    auto now = std::chrono::system_clock::now();
    // The generator returns the sums it expects for what it wrote; the checks below add only what
    // this test puts on top.
    auto want = test::generate_usage_home(files, now);
    // Logs lying in the root itself or one level too deep are not read.
    test::ClaudeLine big{now - std::chrono::hours(1), "msg_big", "req_big", "claude-opus-4", "/work/alpha", 1'000'000, 0, 0, 0};
    files.claude_log("root.jsonl", {test::claude_line(big)}, now);
    // An id of its own keeps the second line from being taken for a repeat of the first.
    big.id = "msg_deep";
    files.claude_log("-work-p0/sub/deep.jsonl", {test::claude_line(big)}, now);
    // A project below the home folder, named with "~"; its last line has no line feed.
    test::ClaudeLine app{now - std::chrono::hours(2), "msg_app", "req_app", "claude-sonnet-4", (home / "app/src").string(), 1000, 0, 0, 0};
    AgentHome::write(home / ".claude/projects/-app/a.jsonl", test::claude_line(app), now);
    auto projects = want.projects;
    // "~" stands for the login home on the server, and the doubled slash must not keep the folder
    // from matching. The log's working folder is app/src, so a project also takes in the folders
    // below it.
    projects.push_back("~//app");
    auto r = rig.call(usage_remote, {{"serverId", "srv"}, {"projects", projects}});
    ASSERT_TRUE(r) << r.error();
    const auto& total = (*r)["total"];
    EXPECT_EQ(total["input"], want.total.input + 1000);
    EXPECT_EQ(total["output"], want.total.output);
    EXPECT_EQ(total["cacheRead"], want.total.cache_read);
    EXPECT_EQ(total["cacheWrite"], want.total.cache_write);
    EXPECT_EQ(total["messages"], want.total.messages + 1);
    // The 1,000 extra input tokens cost 0.003, which is 3 dollars per million. Costs are sums of
    // floating-point numbers, hence the tolerance.
    EXPECT_NEAR(total["costUsd"].get<double>(), want.total.cost_usd + 0.003, 1e-9);
    ASSERT_EQ((*r)["byProject"].size(), projects.size());
    // Results come in the order of the request, so one index serves both lists. The loop covers
    // the generated projects; the added one follows at index 4.
    for (std::size_t i = 0; i < want.by_project.size(); ++i) {
        SCOPED_TRACE(projects[i]);
        EXPECT_EQ((*r)["byProject"][i]["input"], want.by_project[i].input);
        EXPECT_EQ((*r)["byProject"][i]["messages"], want.by_project[i].messages);
    }
    EXPECT_EQ((*r)["byProject"][4]["input"], 1000u);
    EXPECT_EQ((*r)["byProject"][4]["found"], true);

    // Without Claude's folder the server's Codex use still counts.
    std::filesystem::remove_all(home / ".claude");
    // The project is reported as not found although the total is filled: Codex use enters the
    // total and its own entry, but not this project's.
    auto codex = rig.call(usage_remote, {{"serverId", "srv"}, {"projects", {"/work/alpha"}}});
    ASSERT_TRUE(codex) << codex.error();
    EXPECT_EQ((*codex)["total"].dump(),
              R"({"input":200,"output":40,"cacheRead":100,"cacheWrite":0,"costUsd":0.0,"messages":1,"found":true})");
    EXPECT_EQ((*codex)["byProject"][0]["found"], false);
    EXPECT_EQ((*codex)["codex"], (*codex)["total"]);
    std::filesystem::remove_all(home / ".codex");
    // Leaving out "projects" is allowed and gives an empty list. With neither store present the
    // call still succeeds, with zeros and found false.
    auto none = rig.call(usage_remote, {{"serverId", "srv"}});
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ((*none)["total"]["found"], false);
    EXPECT_EQ((*none)["total"]["input"], 0u);
    EXPECT_TRUE((*none)["byProject"].empty());
}

TEST_F(ServerCommandsTest, ALiveConnectionIsTriedFirstAndAFailedAttemptStartsOver) {
    // The pane's connection under "srv" leads to another sshd, with a home of its own.
    test::Sshd other;
    test::trust_sshd(other);
    auto live = test::run_task(ssh::ssh_connect_with_timeout(test::key_login(other)));
    ASSERT_TRUE(live) << live.error();
    // The id is that of the saved server, so two ways now lead to "srv", each to a different home.
    ssh::register_live_connection("srv", live->handle);
    auto base = test::WallTime(std::chrono::seconds(1'700'000'000));
    // The two homes hold different files, so the title or text in an answer tells which connection
    // served it.
    AgentHome(other.login_home()).claude_log("p/s.jsonl", {user_line("on the live one")}, base);
    auto only_here = AgentHome(home).claude_log("p/t.jsonl", {user_line("on the new one")}, base);

    auto list = rig.call(claude_sessions_remote, {{"serverId", "srv"}});
    ASSERT_TRUE(list) << list.error();
    // One entry shows that the lists of the two homes are not merged: once the live connection has
    // answered, no new one is asked.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]["title"], "on the live one");
    // The file is missing over the live connection: that failure stays unseen.
    auto log = rig.call(session_log_remote, {{"serverId", "srv"}, {"path", only_here.string()}});
    ASSERT_TRUE(log) << log.error();
    EXPECT_EQ(log->dump(), R"([{"role":"user","text":"on the new one"}])");

    // An attempt past its limit is abandoned and the work runs again on a new connection.
    int runs = 0;
    // A coroutine lambda reads its captures through the closure object, so the closure is kept in
    // a named variable that outlives the run.
    SftpWork slow_then_fast = [&runs](const sftp::SftpClient&) -> boost::asio::awaitable<command::Result> {
        if (++runs == 1) {
            boost::asio::steady_timer wait(co_await boost::asio::this_coro::executor, std::chrono::seconds(5));
            co_await wait.async_wait(boost::asio::use_awaitable);
        }
        co_return Json(runs);
    };
    // The first run would wait 5 seconds against a limit of 200 milliseconds. The result 2
    // therefore belongs to the second run; 1 would mean that the first was waited for.
    auto r = test::run_task(with_server_sftp("srv", slow_then_fast, std::chrono::milliseconds(200)));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 2);
}

TEST_F(ServerCommandsTest, EveryServerCommandOfAStoppedServerAnswersTheConnectError) {
    save_stopped_server("stopped");
    const std::string refused = "connect failed: Connection refused (os error 111)";
    auto list = rig.call(claude_sessions_remote, {{"serverId", "stopped"}});
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), refused);
    // The path lies outside the login home, yet the connect error is what comes back: the path is
    // not judged before there is a connection.
    auto log = rig.call(session_log_remote, {{"serverId", "stopped"}, {"path", "/x/.claude/a.jsonl"}});
    ASSERT_FALSE(log);
    EXPECT_EQ(log.error(), refused);
    auto usage = rig.call(usage_remote, {{"serverId", "stopped"}, {"projects", Json::array()}});
    ASSERT_FALSE(usage);
    EXPECT_EQ(usage.error(), refused);
    // An id that was never saved fails at the lookup, with a different error from that of a saved
    // server that refuses.
    auto unknown = rig.call(claude_sessions_remote, {{"serverId", "nobody"}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "server not found");
}

}  // namespace
}  // namespace quorvane::insight
