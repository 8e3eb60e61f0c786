// The commands through the real program's stdio host, on a fake home.
#include <gtest/gtest.h>

#include "support/agent_home.h"
#include "support/stdio_exchange.h"
#include "support/temp_home.h"

namespace quorvane::insight {
namespace {

using namespace std::chrono_literals;
using test::answer_for;
using test::request;

// Sends good and bad requests in one run of the program, so a rejected request must not keep the
// others from being answered.
TEST(InsightCommands, AnswerOnAFakeHome) {
    test::TempHome temp;
    test::AgentHome home(temp.home());
    auto now = std::chrono::system_clock::now();
    // One million input tokens for this model make the expected cost a round 15.0.
    home.claude_log("p/s.jsonl", {test::claude_line({now - 1h, "m", "r", "claude-opus-4", "/work/a", 1'000'000, 0, 0, 0})},
                    now);
    // Answers are looked up by request id below, so their order in the output does not matter.
    auto lines = test::stdio_exchange({
        request(1, "usage_report", {{"projects", {"/work/a", "/other"}}}),
        request(2, "plan_usage"),
        request(3, "agent_plans"),
        request(4, "usage_report"),
        request(5, "usage_report", {{"projects", {"/work/a", 5}}}),
    });
    // The byProject list follows the order of the requested folders. "/other" has no usage but
    // keeps its place with zeros and found true, while codex, without any log here, has found
    // false.
    EXPECT_EQ(answer_for(lines, 1)["ok"].dump(),
              R"({"total":{"input":1000000,"output":0,"cacheRead":0,"cacheWrite":0,"costUsd":15.0,"messages":1,"found":true},)"
              R"("byProject":[{"input":1000000,"output":0,"cacheRead":0,"cacheWrite":0,"costUsd":15.0,"messages":1,"found":true},)"
              R"({"input":0,"output":0,"cacheRead":0,"cacheWrite":0,"costUsd":0.0,"messages":0,"found":true}],)"
              R"("codex":{"input":0,"output":0,"cacheRead":0,"cacheWrite":0,"costUsd":0.0,"messages":0,"found":false}})");
    // The home has no credentials; that is a normal answer with available false, not an error.
    EXPECT_EQ(answer_for(lines, 2)["ok"].dump(), R"({"available":false,"plan":"","session":null,"weekly":null})");
    EXPECT_EQ(answer_for(lines, 3)["ok"].dump(), "[]");
    // Leaving projects out and putting a number among the folders must give the same kind of
    // error.
    for (int id : {4, 5}) {
        SCOPED_TRACE(id);
        std::string error = answer_for(lines, id)["err"];
        EXPECT_TRUE(error.starts_with("invalid args `projects` for command `usage_report`")) << error;
    }
}

// Follows one log through two commands: the session list must report the path that the log command
// then reads.
TEST(InsightCommands, SessionsLogsAndWorktreesOnAFakeHome) {
    test::TempHome temp;
    test::AgentHome home(temp.home());
    auto now = std::chrono::system_clock::now();
    // The returned path is kept because both the request and the expected listing need it.
    auto log = home.claude_log(
        "p/s.jsonl",
        {R"({"type":"user","sessionId":"abc-123","cwd":"/w","message":{"role":"user","content":"hello"}})"},
        now);
    auto lines = test::stdio_exchange({
        request(1, "claude_sessions_local"),
        request(2, "session_log_local", {{"path", log.string()}}),
        request(3, "session_log_local", {{"path", (temp.home() / ".bashrc").string()}}),
        request(4, "worktree_probe", {{"path", (temp.root() / "none").string()}}),
        request(5, "worktree_probe"),
    });
    auto sessions = answer_for(lines, 1)["ok"];
    ASSERT_EQ(sessions.size(), 1u) << sessions.dump();
    EXPECT_EQ(sessions[0]["sessionId"], "abc-123");
    EXPECT_EQ(sessions[0]["path"], log.string());
    EXPECT_EQ(answer_for(lines, 2)["ok"].dump(), R"([{"role":"user","text":"hello"}])");
    // A failed open names the path in its error. The comparison ends there, leaving the reason
    // after it free.
    std::string missing = answer_for(lines, 3)["err"];
    EXPECT_TRUE(missing.starts_with("open " + (temp.home() / ".bashrc").string() + ": ")) << missing;
    // A folder that does not exist is still a valid question, answered with false; leaving the
    // path out is an argument error.
    EXPECT_EQ(answer_for(lines, 4)["ok"]["isWorktree"], false);
    std::string no_path = answer_for(lines, 5)["err"];
    EXPECT_TRUE(no_path.starts_with("invalid args `path` for command `worktree_probe`")) << no_path;
}

}  // namespace
}  // namespace quorvane::insight
