// Listing and addressing panes, reading their output, waiting, prompting, broadcast, spawn and
// close, on the in-process registry with real sessions and output rings.
#include <gtest/gtest.h>

#include <future>

#include "coord/coord_json.h"
#include "coord/pane_targets.h"
#include "coord_fixture.h"
#include "session/output_path.h"
#include "session/session_manager.h"

namespace quorvane::coord {
namespace {

using namespace std::chrono_literals;
using test::CoordFixture;

// Sends coordination requests into the in-process registry and compares whole JSON replies. A
// request goes through `from_me` when its reply needs nothing more, or through `start` when the
// test must first play the page: read the emitted event, take its `reqId`, answer with a command,
// and only then collect the future. `PaneFixture` supplies the asker "me", and `TypedPane` gives a
// pane a live session whose keystrokes can be read back. The pane record and the session are
// separate, so a test can have one without the other.
const char* const not_yours = "no such pane, or it is not yours to address";

// A registered session whose input is recorded, as a pane's terminal would take it.
struct TypedPane {
    // The sending half of the queue goes to the session registry under `id`, the receiving half to
    // the owner, so whatever an op writes to that session ends up in `typed`. No pane record is
    // made here: `add_pane` with the same id does that.
    TypedPane(CoordFixture& f, const std::string& id) {
        auto [sender, receiver] = session::make_input_queue();
        f.sessions->register_session(id, std::make_shared<session::OutputFlow>(), std::move(sender));
        owner.emplace(f.runtime, std::move(receiver));
    }
    // `count` is a number of messages, not of texts: a message of another kind would use up a
    // place and be left out of the result. A prompt makes two, the text and then Enter.
    std::vector<std::string> typed(std::size_t count) {
        std::vector<std::string> out;
        for (auto& m : owner->wait_for_messages(count)) {
            if (auto* d = std::get_if<session::input::Data>(&m)) out.push_back(d->bytes);
        }
        return out;
    }
    // Optional because the owner can be built only in the constructor's body, once the queue has
    // yielded its receiver.
    std::optional<test::TestOwner> owner;
};

struct PaneFixture : CoordFixture {
    // Approvals are off so that a request acts at once. A test about approval turns them on
    // itself, and then has to answer `coord-approve` or its request stays pending.
    PaneFixture() {
        state().enabled = true;
        state().approve_required = false;
        add_pane("me", "lead", true, "/work");
    }
    // Writes the record directly, so nothing that `coord_update` does besides happens, such as
    // marking a spawned pane as started. The pane must exist, as `at` throws for an unknown id.
    void set_state(const std::string& id, const std::string& agent_state) {
        state().panes.with([&](auto& panes) { panes.at(id).state = agent_state; });
    }
    // Replaces any `from` in the request and blocks until the reply, so it can't serve a request
    // that the test itself must answer. The call is qualified because the parameter hides the
    // member function `request`.
    Json from_me(Json request) {
        request["from"] = "me";
        return CoordFixture::request(std::move(request));
    }
};

// Keeps the order of the reply, so comparing the result checks the sorting too.
std::vector<std::string> names(const Json& list_reply) {
    std::vector<std::string> out;
    for (const auto& p : list_reply["panes"]) out.push_back(p["name"]);
    return out;
}

// "_x" tells how case is folded: '_' lies between the capitals and the small letters in ASCII, so
// it precedes "alpha" only if names are compared in lower case. In upper case "ALPHA" would come
// first.
TEST(PaneListing, SortsByNameWithoutCaseAndShowsOnlyAddressablePanes) {
    PaneFixture f;
    f.add_pane("a", "alpha", true);
    f.add_pane("b", "Beta", true);
    f.add_pane("x", "_x", true);
    f.add_pane("d", "2nd", true);
    f.add_pane("hidden", "aaa", false);
    f.add_pane("mine", "zed", false);
    // The map leads from a pane to the pane that opened it. "mine" is not allowed, yet "me" sees
    // it as its opener.
    f.state().spawn_owners.with([](TextMap& m) { m["mine"] = "me"; });
    Json list = f.from_me({{"op", "list"}});
    EXPECT_EQ(names(list), (std::vector<std::string>{"2nd", "_x", "alpha", "Beta", "lead", "zed"}));
    // Index 2 is "alpha", after "2nd" and "_x". The whole object is compared, so a field added to
    // the listing has to be added here.
    EXPECT_EQ(list["panes"][2], Json({{"allowed", true}, {"cwd", ""}, {"kind", "local"}, {"name", "alpha"}, {"sessionId", "a"}, {"state", "idle"}, {"tui", false}}));
    // Another asker sees neither the hidden pane nor the one "me" opened.
    f.add_pane("other", "other", true);
    // "lead" is listed because it is allowed, and "other" because an asker sees itself as well.
    // "zed" is missing, since being its opener helps only "me".
    EXPECT_EQ(names(f.request({{"op", "list"}, {"from", "other"}})),
              (std::vector<std::string>{"2nd", "_x", "alpha", "Beta", "lead", "other"}));
}

// The ids and names are crossed on purpose: the pane "build" is named "x1" and the pane "x1" is
// named "build", so a lookup that tried names first would give a different answer.
TEST(PaneTargets, ResolveByIdThenByNameAmongAddressablePanes) {
    PaneFixture f;
    f.add_pane("build", "x1", true);
    f.add_pane("x1", "build", true);
    // With "x1" this makes two addressable panes whose names fold to "build". The target "BUILD"
    // equals no id, so it falls through to the names and finds both; "b3" has that exact spelling
    // and still isn't counted.
    f.add_pane("b2", "Build", true);
    f.add_pane("b3", "BUILD", false);  // not addressable: does not count
    f.add_pane("Ab", "plain", true);
    // An empty target is not refused early: it goes through the same lookup and finds the pane
    // whose name is empty.
    f.add_pane("e1", "", true);
    // "É" and "é" differ in UTF-8 and are not folded, so the target "émile" matches neither this
    // name nor the id "é".
    f.add_pane("é", "Émile", true);
    const struct {
        const char* target;
        std::string want;  // a session id, or the error text
    } cases[] = {
        {"build", "build"},  // the session id wins over two names
        {"BUILD", "'BUILD' is ambiguous (2 panes share that name)"},
        {"ab", not_yours},  // ids keep their case; no pane is named ab
        {"PLAIN", "Ab"},
        {"b3", not_yours},
        {"", "e1"},
        {"émile", not_yours},  // only ASCII letters fold
        {"bui", not_yours},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto r = resolve_coord_target(f.state(), "me", c.target);
        EXPECT_EQ(r ? r->session_id : r.error(), c.want);
    }
}

TEST(ReadOp, TailNewMarksAndGrep) {
    PaneFixture f;
    f.add_pane("a", "alpha", true);
    // Holds line ends with CR and two colour sequences, so that each row shows what is stripped:
    // the full text reads back as "one\ntwo red\n".
    session::session_output_push(f.app, "a", "one\r\ntwo\x1b[31m red\x1b[0m\r\n");
    // For the tail of 5, the last raw bytes are `[`, `0`, `m`, CR and LF. The escape byte before
    // them is cut off, so "[0m" is no longer a sequence and stays as text, while the CR is still
    // dropped.
    const struct {
        const char* name;
        Json request;
        // A negative tail gives what the default gives, and `new` as the text "true" is not the
        // boolean, so that row is a plain read. With `grep`, matching lines are joined by newlines
        // without one at the end.
        std::string output;
    } tails[] = {
        {"default tail", {{"op", "read"}, {"target", "alpha"}}, "one\ntwo red\n"},
        {"tail 0", {{"op", "read"}, {"target", "alpha"}, {"tail", 0}}, ""},
        {"tail counts raw bytes, cutting a sequence", {{"op", "read"}, {"target", "alpha"}, {"tail", 5}}, "[0m\n"},
        {"negative tail", {{"op", "read"}, {"target", "alpha"}, {"tail", -1}}, "one\ntwo red\n"},
        {"new as text", {{"op", "read"}, {"target", "alpha"}, {"new", "true"}}, "one\ntwo red\n"},
        {"grep drops CR and the empty last line", {{"op", "read"}, {"target", "alpha"}, {"grep", "o"}}, "one\ntwo red"},
        {"grep that matches nothing", {{"op", "read"}, {"target", "alpha"}, {"grep", "^z"}}, ""},
    };
    for (const auto& c : tails) {
        SCOPED_TRACE(c.name);
        Json reply = f.from_me(c.request);
        EXPECT_EQ(reply, Json({{"dropped", false}, {"name", "alpha"}, {"ok", true}, {"output", c.output}, {"state", "idle"}}));
    }

    // The first `new` read of an asker returns nothing, whatever the ring holds: it only sets the
    // mark from which the next one reads.
    Json first_new = f.from_me({{"op", "read"}, {"target", "a"}, {"new", true}});
    EXPECT_EQ(first_new["output"], "");
    session::session_output_push(f.app, "a", "three\n");
    EXPECT_EQ(f.from_me({{"op", "read"}, {"target", "a"}, {"new", true}})["output"], "three\n");
    // Another asker's mark is its own.
    f.add_pane("b", "beta", true);
    // This asker has never read the pane, so its first `new` read is empty although "three" has
    // just arrived.
    EXPECT_EQ(f.request({{"op", "read"}, {"target", "a"}, {"new", true}, {"from", "b"}})["output"], "");
    // A bad pattern still moves the mark past what it covered.
    session::session_output_push(f.app, "a", "four\n");
    EXPECT_EQ(f.from_me({{"op", "read"}, {"target", "a"}, {"new", true}, {"grep", "("}}),
              error_reply("bad --grep: missing ): ("));
    // "four" is used up for this asker: repeating the read with a corrected pattern would not
    // bring it back. A plain read, which doesn't go by the mark, still can.
    EXPECT_EQ(f.from_me({{"op", "read"}, {"target", "a"}, {"new", true}})["output"], "");
    EXPECT_EQ(f.from_me({{"op", "read"}, {"target", "nobody"}}), error_reply(not_yours));
    session::session_closed_emit(f.app, "a", "closed");  // rings are process-wide
}

TEST(ReadOp, ANewReadAfterTheRingOverflowedSaysSo) {
    PaneFixture f;
    f.add_pane("ovf", "alpha", true);
    // A pane without output has no ring: nothing to read, and not an error.
    EXPECT_EQ(f.from_me({{"op", "read"}, {"target", "ovf"}})["output"], "");
    // Sets the mark before there is output. Without this call the read after the push would be the
    // asker's first `new` one and would answer with nothing.
    EXPECT_EQ(f.from_me({{"op", "read"}, {"target", "ovf"}, {"new", true}})["output"], "");
    // More than the ring holds, so the oldest bytes are gone by the time of the read and the mark
    // points before what is left. The reply then carries the whole ring.
    session::session_output_push(f.app, "ovf", std::string(300'000, 'x'));
    Json reply = f.from_me({{"op", "read"}, {"target", "ovf"}, {"new", true}});
    EXPECT_EQ(reply["dropped"], true);
    EXPECT_EQ(reply["output"].get<std::string>().size(), session::RING_CAPACITY);
    // `dropped` tells of the one read, not of the pane: the mark is now at the end, so nothing is
    // missed.
    Json again = f.from_me({{"op", "read"}, {"target", "ovf"}, {"new", true}});
    EXPECT_EQ(again["dropped"], false);
    EXPECT_EQ(again["output"], "");
    session::session_closed_emit(f.app, "ovf", "closed");
}

TEST(WaitOp, AnswersTheStateTimesOutOrSeesThePaneGo) {
    PaneFixture f;
    f.add_pane("w", "w1", true);
    f.set_state("w", "done");
    // A wait that names no state is met by "done".
    EXPECT_EQ(f.from_me({{"op", "wait"}, {"target", "w1"}}), Json({{"ok", true}, {"state", "done"}}));
    // With a limit of 0 the state is looked at and the answer comes at once, with the pane's
    // actual state beside the error. "Done" is not "done", and an empty state is compared as given
    // instead of counting as left out.
    const struct {
        const char* name;
        Json request;
    } timeouts[] = {
        {"zero limit, other case", {{"op", "wait"}, {"target", "w1"}, {"state", "Done"}, {"timeoutMs", 0}}},
        {"empty state is a state", {{"op", "wait"}, {"target", "w1"}, {"state", ""}, {"timeoutMs", 0}}},
    };
    for (const auto& c : timeouts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.from_me(c.request), Json({{"error", "timeout"}, {"ok", false}, {"state", "done"}}));
    }
    // "ready" is no stored state but a condition that "done" meets; the reply names the condition,
    // not the record's state.
    EXPECT_EQ(f.from_me({{"op", "wait"}, {"target", "w1"}, {"state", "ready"}}), Json({{"ok", true}, {"state", "ready"}}));

    // A limit given as text counts as the default; the pane's going ends the wait well before it.
    auto waiting = f.start({{"op", "wait"}, {"target", "w1"}, {"state", "idle"}, {"timeoutMs", "5"}, {"from", "me"}});
    // Had "5" been taken as 5 ms, the reply would be here by now. The pause also lets the wait get
    // going before the pane is removed.
    ASSERT_EQ(waiting.wait_for(700ms), std::future_status::timeout);
    ASSERT_TRUE(f.call("coord_forget", {{"sessionId", "w"}}));
    // Bounded, because a wait that missed the removal would otherwise block the test in `get`.
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), error_reply("pane closed"));
}

TEST(PromptOp, RefusesPanesThatAreNotReadyUnlessForced) {
    PaneFixture f;
    f.add_pane("w", "w1", true);
    f.set_state("w", "waiting");
    TypedPane pane(f, "w");
    // `force` must be the boolean: the text "true" doesn't force, so the refusal stands.
    EXPECT_EQ(f.from_me({{"op", "prompt"}, {"target", "w1"}, {"text", "hi"}, {"force", "true"}}),
              error_reply("'w1' is not ready for a prompt: it is waiting on a question — a prompt would answer that "
                          "question instead of prompting it. Use `--when ready` to wait for it, or `--force` if "
                          "answering what it is showing is what you meant."));
    // With no count, `payloads` looks once and doesn't wait.
    EXPECT_TRUE(f.payloads("coord-prompted").empty());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.from_me({{"op", "prompt"}, {"target", "w1"}, {"text", "hi"}, {"force", true}}),
              Json({{"name", "w1"}, {"ok", true}, {"sent", true}}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);  // Enter follows the text after a pause
    // Enter is a message of its own, a CR, and is not appended to the text.
    EXPECT_EQ(pane.typed(2), (std::vector<std::string>{"hi", "\r"}));
    EXPECT_EQ(f.payloads("coord-prompted", 1).at(0), Json({{"sessionId", "w"}}));
}

TEST(PromptOp, StartingPanesWaitWithWhenReadyAndWorkingOnesQueue) {
    PaneFixture f;
    f.add_pane("s", "s1", true);
    // Marks the pane as opened by a spawn and not yet started. Its record says "idle", but that
    // alone doesn't make it ready.
    f.state().spawned.with([](TextSet& s) { s.insert("s"); });
    TypedPane pane(f, "s");
    // "later" is no known value of `when`, so the prompt is refused at once instead of waiting.
    EXPECT_EQ(f.from_me({{"op", "prompt"}, {"target", "s1"}, {"text", "go"}, {"when", "later"}})["error"],
              "'s1' is not ready for a prompt: it is still starting up — a prompt would land in the shell under the "
              "agent. Use `--when ready` to wait for it, or `--force` if answering what it is showing is what you meant.");
    auto later = f.start({{"op", "prompt"}, {"target", "s1"}, {"text", "go\nnow"}, {"when", "ready"}, {"from", "me"}});
    ASSERT_EQ(later.wait_for(400ms), std::future_status::timeout);
    // Idle together with `tui` is what counts as started. The override is needed because the pane
    // has no folder: its admission would be decided afresh and come out as refused.
    ASSERT_TRUE(f.call("coord_update", {{"sessionId", "s"}, {"name", "s1"}, {"cwd", ""}, {"agentState", "idle"}, {"kind", "local"}, {"tui", true}, {"allowOverride", true}}));
    EXPECT_EQ(later.get(), Json({{"name", "s1"}, {"ok", true}, {"sent", true}}));
    EXPECT_EQ(pane.typed(2), (std::vector<std::string>{"go\nnow", "\r"}));

    // A working pane is neither typed into nor refused: the text goes to the page in
    // `coord-queue`, and the reply says queued, not sent.
    f.set_state("s", "working");
    EXPECT_EQ(f.from_me({{"op", "prompt"}, {"target", "s1"}, {"text", "next"}, {"when", "done"}}),
              Json({{"name", "s1"}, {"ok", true}, {"queued", true}}));
    EXPECT_EQ(f.payloads("coord-queue", 1).at(0), Json({{"sessionId", "s"}, {"text", "next"}}));
    // A pane whose record outlived its session answers with the session's own text.
    f.add_pane("gone", "g", true);
    EXPECT_EQ(f.from_me({{"op", "prompt"}, {"target", "g"}, {"text", "x"}}), error_reply("no such session"));
}

TEST(BroadcastOp, TypesIntoReadyPanesAndReportsTheRest) {
    PaneFixture f;
    f.add_pane("w1", "w1", true);
    f.add_pane("w2", "w2", true);
    f.add_pane("w3", "w3", true);
    f.add_pane("other", "x", true);
    // Each of the three panes has its own outcome: w1 is ready and live, w2 is not ready, and w3
    // is ready by its record only.
    f.set_state("w2", "waiting");
    TypedPane p1(f, "w1");
    // w3 has a record but no live session: typed into, and reported as failed.
    const struct {
        // The rows follow the order of the checks: text, pattern, matches, readiness. Blank text
        // is reported even with a bad pattern beside it, and U+3000, the ideographic space, counts
        // as blank.
        const char* name;
        Json request;
        std::string error;
    } refusals[] = {
        {"blank text before a bad pattern", {{"op", "broadcast"}, {"text", " \t\u3000"}, {"to", "("}}, "broadcast needs text"},
        {"bad pattern", {{"op", "broadcast"}, {"text", "go"}, {"to", "("}}, "bad --to: missing ): ("},
        {"nothing matches", {{"op", "broadcast"}, {"text", "go"}, {"to", "^q"}}, "nothing to broadcast to — no pane matched"},
        {"the asker is never a target", {{"op", "broadcast"}, {"text", "go"}, {"to", "lead"}}, "nothing to broadcast to — no pane matched"},
        {"none ready", {{"op", "broadcast"}, {"text", "go"}, {"to", "w2"}}, "nothing to broadcast to — none of 1 matching panes is ready"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.from_me(c.request), error_reply(c.error));
    }

    // Turned on only now, so that the refusals above could be read with `from_me`.
    f.state().approve_required = true;
    auto sent = f.start({{"op", "broadcast"}, {"text", " go\r\nnow\n"}, {"to", "^w"}, {"from", "me"}});
    auto approve = f.payloads("coord-approve", 1);
    ASSERT_EQ(approve.size(), 1u);
    // Only the panes about to be typed into are named. w2 is already left out, but w3 is still in,
    // as its missing session shows only when the text is written.
    EXPECT_EQ(approve[0]["name"], "w1, w3");
    EXPECT_EQ(approve[0]["op"], "broadcast");
    // The user sees that the text holds Enter keystrokes.
    EXPECT_EQ(approve[0]["text"], " go\u23CEnow\u23CE");
    ASSERT_TRUE(f.call("coord_approved", {{"reqId", approve[0]["reqId"]}, {"decision", "allow"}}));
    // One failed pane doesn't make the whole broadcast fail: `ok` stays true and each name is
    // under its own outcome.
    EXPECT_EQ(sent.get(), Json({{"failed", {"w3"}}, {"ok", true}, {"sent", {"w1"}}, {"skipped", {"w2"}}}));
    // The pane gets the text as sent, CR LF included, not the form shown for approval. Exactly
    // these two messages also mean that the refused broadcasts typed nothing.
    EXPECT_EQ(p1.typed(2), (std::vector<std::string>{" go\r\nnow\n", "\r"}));
}

TEST(SpawnOp, TheAnswerMakesTheNewPaneTheAskersOwn) {
    PaneFixture f;
    f.state().approve_required = true;
    auto spawning = f.start({{"op", "spawn"}, {"agent", "codex"}, {"task", "fix it"}, {"name", "helper"}, {"noWait", true}, {"from", "me"}});
    auto approve = f.payloads("coord-approve", 1).at(0);
    EXPECT_EQ(approve["cwd"], "/work");  // the asker's folder, for the prompt only
    EXPECT_EQ(approve["text"], "fix it");
    ASSERT_TRUE(f.call("coord_approved", {{"reqId", approve["reqId"]}, {"decision", "always"}}));
    auto spawn = f.payloads("coord-spawn", 1).at(0);
    // Remembered before the page was asked to open the pane.
    EXPECT_TRUE(f.state().remembered_decisions.with([](auto& d) { return d.contains("spawn:codex:0::/work"); }));
    EXPECT_EQ(approve["from"], "me");
    // The page gets the folder as requested, here empty. `reqId` is compared with itself because
    // its value can't be foretold.
    EXPECT_EQ(spawn, Json({{"agent", "codex"}, {"branch", ""}, {"cwd", ""}, {"from", "me"}, {"name", "helper"}, {"remote", ""}, {"reqId", spawn["reqId"]}, {"task", "fix it"}}));
    ASSERT_TRUE(f.call("coord_spawned", {{"reqId", spawn["reqId"]}, {"sessionId", "new1"}}));
    // The name is empty because no pane "new1" has registered yet.
    EXPECT_EQ(spawning.get(), Json({{"name", ""}, {"ok", true}, {"ready", true}, {"sessionId", "new1"}}));
    // A second answer to the same id changes nothing.
    ASSERT_TRUE(f.call("coord_spawned", {{"reqId", spawn["reqId"]}, {"sessionId", "new2"}}));
    // The first answer used up the request id. The command itself still succeeds.
    EXPECT_FALSE(f.state().spawned.with([](TextSet& s) { return s.contains("new2"); }));

    // Not allowed by itself, so the listing below shows it only because "me" opened it.
    f.add_pane("new1", "helper", false);
    EXPECT_EQ(names(f.from_me({{"op", "list"}})), (std::vector<std::string>{"helper", "lead"}));
    // The record is idle, but the pane came from a spawn and has not been seen to start, so it
    // isn't ready.
    EXPECT_EQ(f.from_me({{"op", "wait"}, {"target", "helper"}, {"state", "ready"}, {"timeoutMs", 0}})["error"], "timeout");
}

TEST(SpawnOp, RefusesAnAgentThatIsNotAPlainProgramName) {
    PaneFixture f;
    const char* const refused =
        "spawn refused — the agent must be a plain program name (letters, digits, '.', '_' or '-', at most 64)";
    // 65 letters is one over the limit. "." and ".." consist of permitted characters only and are
    // refused all the same.
    for (const auto& agent : std::vector<std::string>{"codex; rm -rf ~", "a b", "$(id)", "../bin/x", std::string(65, 'a'), ".", ".."}) {
        SCOPED_TRACE(agent);
        EXPECT_EQ(f.from_me({{"op", "spawn"}, {"agent", agent}, {"noWait", true}}), error_reply(refused));
    }
    EXPECT_TRUE(f.payloads("coord-spawn").empty());
    // A dropped request (a page reload) answers at once.
    auto pending = f.start({{"op", "spawn"}, {"agent", "claude-2.1_x"}, {"from", "me"}});
    // Waits until the page has been asked. A reset sent earlier could find no request to drop, and
    // the spawn would then stay pending.
    f.payloads("coord-spawn", 1);
    ASSERT_TRUE(f.call("coord_reset"));
    EXPECT_EQ(pending.get(), error_reply("spawn timed out or was declined"));
}

TEST(SpawnOp, AlwaysCoversTheServerTheHelperOpensOn) {
    PaneFixture f;
    f.state().approve_required = true;
    f.add_pane("ssh1", "on prod", true, "/work");
    // The server is what matters here; the record's kind stays "local".
    f.state().panes.with([](auto& panes) { panes.at("ssh1").server_id = "prod-id"; });
    // The rows build on each other, as each "always" is kept for those after it. " Local" is this
    // computer despite the space and the capital. The fourth row names no server, takes "prod-id"
    // from its asker's pane and so falls under the third row's decision, though another pane had
    // asked then. "prod-id:" must not run into the key of "prod-id".
    const struct {
        const char* name;
        Json request;
        bool asks;
    } cases[] = {
        {"the first, from this computer", {{"op", "spawn"}, {"agent", "codex"}, {"cwd", "/work"}, {"from", "me"}}, true},
        {"again on this computer", {{"op", "spawn"}, {"agent", "codex"}, {"cwd", "/work"}, {"remote", " Local"}, {"from", "me"}}, false},
        {"the same folder on a saved server", {{"op", "spawn"}, {"agent", "codex"}, {"cwd", "/work"}, {"remote", "prod-id"}, {"from", "me"}}, true},
        {"from a pane on that server, which opens there", {{"op", "spawn"}, {"agent", "codex"}, {"cwd", "/work"}, {"from", "ssh1"}}, false},
        {"a server whose name holds the colon", {{"op", "spawn"}, {"agent", "codex"}, {"cwd", "/work"}, {"remote", "prod-id:"}, {"from", "me"}}, true},
    };
    // `payloads` returns all events since the fixture began, so the newest one is at the running
    // count less one.
    std::size_t asked = 0, spawned = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json request = c.request;
        request["noWait"] = true;
        auto reply = f.start(request);
        if (c.asks) {
            ++asked;
            Json approve = f.payloads("coord-approve", asked).at(asked - 1);
            EXPECT_EQ(approve["remote"], json_get_str(c.request, "remote"));
            ASSERT_TRUE(f.call("coord_approved", {{"reqId", approve["reqId"]}, {"decision", "always"}}));
        }
        ++spawned;
        Json opened = f.payloads("coord-spawn", spawned).at(spawned - 1);
        ASSERT_TRUE(f.call("coord_spawned", {{"reqId", opened["reqId"]}, {"sessionId", "new" + std::to_string(spawned)}}));
        EXPECT_TRUE(reply_ok(reply.get()));
        // Checked after the reply, when a question that should not have been put would already be
        // among the events.
        EXPECT_EQ(f.payloads("coord-approve").size(), asked);
    }
}

TEST(CloseOp, AsksThePageToCloseTheTarget) {
    PaneFixture f;
    f.add_pane("a", "alpha", true);
    f.add_pane("b", "Alpha", true);
    // Both names fold to the same text. The close is refused, and the single event checked at the
    // end shows that the page wasn't asked.
    EXPECT_EQ(f.from_me({{"op", "close"}, {"target", "ALPHA"}}), error_reply("'ALPHA' is ambiguous (2 panes share that name)"));
    // The reply doesn't wait for the page: nothing here answers `coord-close`.
    EXPECT_EQ(f.from_me({{"op", "close"}, {"target", "a"}}), Json({{"closed", true}, {"name", "alpha"}, {"ok", true}}));
    EXPECT_EQ(f.payloads("coord-close"), (std::vector<Json>{Json({{"sessionId", "a"}})}));
}

}  // namespace
}  // namespace quorvane::coord
