// The ops on other panes as an agent meets them: `quorvane-agent` against `quorvane --stdio`.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>

#include "support/build_paths.h"
#include "support/host_process.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace quorvane::test {
namespace {

// Runs the real agent program against a live host process and checks its exit code, output and
// error text. Each test builds an AgentRig, which starts the host, registers the asking pane and
// names it in QUORVANE_SESSION before run_agent is called. Further panes are only records sent
// through coord_update, except where a test opens a real shell. Host events are then awaited to
// see what a command caused.
ProgramResult run_agent(std::vector<std::string> args) {
    args.insert(args.begin(), build::quorvane_agent());
    return run_program(args, "", std::chrono::seconds(30));
}

// A host with coordination on and approvals off, and the asking pane "me" taking part.
struct AgentRig {
    AgentRig() {
        EXPECT_EQ(host.call(next(), "coord_set_enabled", {{"enabled", true}})["ok"], nullptr);
        EXPECT_EQ(host.call(next(), "coord_set_approve", {{"required", false}})["ok"], nullptr);
        add("me", "me", "idle");
        ::setenv("QUORVANE_SESSION", "me", 1);
    }
    // The variable belongs to the whole test process, so it must not outlive the rig and leak into
    // the next test.
    ~AgentRig() { ::unsetenv("QUORVANE_SESSION"); }

    // Calling it again with the same id changes that pane's state, as the shell test does. The
    // parameter hides the counter of the same name, which next() still reaches.
    void add(const std::string& id, const std::string& name, const std::string& state) {
        Json r = host.call(next(), "coord_update", {{"sessionId", id}, {"name", name}, {"cwd", ""}, {"agentState", state}, {"kind", "local"}, {"tui", false}, {"allowOverride", true}});
        EXPECT_EQ(r["ok"], true) << r;
    }
    int next() { return ++id; }

    // Declared before host, so the directory exists when the process starts and is removed only
    // after it has gone.
    TempHome home;
    HostProcess host;
    int id = 0;
};

std::vector<std::string> first_words(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& line : split_lines(text)) out.push_back(line.substr(0, line.find(' ')));
    return out;
}

TEST(AgentOps, ListReadAndTheirRefusals) {
    AgentRig rig;
    rig.add("a", "alpha", "idle");
    rig.add("b", "Beta", "working");
    rig.add("x", "_x", "idle");
    auto list = run_agent({"list"});
    EXPECT_EQ(list.exit_code, 0) << list.err;
    // The order ignores case: byte order would put Beta first. The underscore sorts ahead of
    // lowercase letters, so _x leads.
    EXPECT_EQ(first_words(list.out), (std::vector<std::string>{"_x", "alpha", "Beta", "me"}));

    auto bad = run_agent({"read", "alpha", "--grep", "("});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err, "bad --grep: missing ): (\n");
    auto none = run_agent({"read", "nobody"});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.err, "no such pane, or it is not yours to address\n");
}

TEST(AgentOps, WaitPromptAndBroadcastOnARealShell) {
    AgentRig rig;
    Json opened = rig.host.call(rig.next(), "local_connect", {{"params", {{"shell", "/bin/bash"}}}});
    ASSERT_TRUE(opened["ok"].is_string()) << opened;
    const std::string shell = opened["ok"];
    rig.add(shell, "w1", "waiting");

    auto refused = run_agent({"prompt", "w1", "hi"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err.rfind("'w1' is not ready for a prompt: it is waiting on a question", 0), 0u) << refused.err;
    auto waited = run_agent({"wait", "w1", "--timeout-ms", "0"});
    EXPECT_EQ(waited.exit_code, 1);
    EXPECT_EQ(waited.err, "timeout\n");

    // No shell sits between the test and the pane, so the arithmetic arrives unevaluated. The
    // echoed typing shows $((6*7)), and only a command that ran can print typed-42.
    auto forced = run_agent({"prompt", "w1", "echo typed-$((6*7))", "--force"});
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_EQ(forced.out, "sent\n");
    // The shell ran it, so Enter followed the text.
    EXPECT_TRUE(rig.host.output_has(shell, "typed-42"));
    Json prompted = rig.host.until([](const Json& l) { return l.value("event", "") == "coord-prompted"; });
    EXPECT_EQ(prompted["payload"]["sessionId"], shell);

    rig.add(shell, "w1", "idle");
    rig.add("w2", "w2", "waiting");
    // The pattern matches w1 and w2 but not "me". A pane that is not ready is reported as skipped,
    // and the command still exits with 0.
    auto broadcast = run_agent({"broadcast", "echo all-$((2*3))", "--to", "^w"});
    EXPECT_EQ(broadcast.exit_code, 0) << broadcast.err;
    EXPECT_EQ(broadcast.out, "sent to: w1\nnot ready, skipped: w2\n");
    EXPECT_TRUE(rig.host.output_has(shell, "all-6"));
    rig.host.end_session(rig.next(), shell);
}

TEST(AgentOps, SpawnAnsweredByThePage) {
    AgentRig rig;
    // The agent blocks until its request is answered, so it runs on another thread while this one
    // plays the page. Calling get() before the answer would leave both waiting.
    auto spawning = std::async(std::launch::async, [] { return run_agent({"spawn", "--agent", "codex", "--name", "helper"}); });
    Json spawn = rig.host.until([](const Json& l) { return l.value("event", "") == "coord-spawn"; });
    ASSERT_EQ(spawn["payload"]["agent"], "codex");
    // Registered idle with its interface shown before the answer, so it is ready at once.
    rig.host.call(rig.next(), "coord_spawned", {{"reqId", spawn["payload"]["reqId"]}, {"sessionId", "new1"}});
    Json r = rig.host.call(rig.next(), "coord_update", {{"sessionId", "new1"}, {"name", "helper"}, {"cwd", ""}, {"agentState", "idle"}, {"kind", "local"}, {"tui", true}});
    EXPECT_EQ(r["ok"], false) << r;  // not allowed on its own: it belongs to "me"
    auto done = spawning.get();
    EXPECT_EQ(done.exit_code, 0) << done.err;
    EXPECT_EQ(done.out, "spawned helper\n");
}

}  // namespace
}  // namespace quorvane::test
