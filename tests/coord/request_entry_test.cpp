// The request entry, the gate with its join prompt, the registry's commands and the approvals.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "coord/approval.h"
#include "coord/coord_json.h"
#include "coord/request_entry.h"
#include "coord_fixture.h"

namespace quorvane::coord {
namespace {

using namespace std::chrono_literals;
using test::CoordFixture;

// Sends coordination requests through a fixture and checks the replies, the events meant for the
// page and the state left behind. A request that needs a decision sends a `coord-approve` event
// and stays unfinished until `coord_approved` names its reqId, a reset drops it or its asker goes
// away. So a test that expects a prompt starts the request as a future, reads the prompt, settles
// it and only then takes the result. Join prompts and approvals draw numbers from one counter in
// the state, so the expected ids depend on how many prompts that test has already opened.
const char* const off = "agent coordination is off — enable it in Quorvane → Settings";
// One text serves several outcomes: a pane refused earlier, a request without a sender, a second
// request while the pane's prompt is open, and a prompt that was denied or dropped. A test that
// must tell these apart therefore also looks at the prompts sent or at the state.
const char* const not_member =
    "this pane is not set up to take part in coordination — turn it on for this project in Settings, or allow "
    "this tab from its right-click menu";

// Each row would fail at more than one step or stops at a particular one, so its reply shows which
// check came first. For example, "bogus" from the refused pane `n` gets the membership error,
// while "Prompt" from the member `m` gets as far as the op name and is reported as unknown.
TEST(CoordGate, ChecksInItsOrder) {
    CoordFixture f;
    f.add_pane("m", "member", true, "/w");
    f.add_pane("n", "outsider", false);
    // With `n` already refused, the gate can answer at once. Otherwise its requests would open a
    // join prompt that nobody in this test answers.
    f.state().join_refused.with([](TextSet& s) { s.insert("n"); });
    const struct {
        const char* name;
        bool enabled;
        Json request;
        Json reply;
    } cases[] = {
        {"ping while off", false, Json{{"op", "ping"}}, Json{{"enabled", false}, {"ok", true}}},
        {"ping while on, from nobody", true, Json{{"op", "ping"}, {"from", "zz"}}, Json{{"enabled", true}, {"ok", true}}},
        {"off refuses all else", false, Json{{"op", "whoami"}, {"from", "m"}}, error_reply(off)},
        {"whoami needs no membership", true, Json{{"op", "whoami"}, {"from", "n"}},
         Json{{"allowed", false}, {"cwd", ""}, {"name", "outsider"}, {"ok", true}, {"sessionId", "n"}}},
        {"whoami of no pane", true, Json{{"op", "whoami"}},
         Json{{"allowed", false}, {"cwd", ""}, {"name", ""}, {"ok", true}, {"sessionId", ""}}},
        {"refused pane", true, Json{{"op", "servers"}, {"from", "n"}}, error_reply(not_member)},
        {"no from opens no prompt", true, Json{{"op", "servers"}}, error_reply(not_member)},
        {"membership before op name", true, Json{{"op", "bogus"}, {"from", "n"}}, error_reply(not_member)},
        {"unknown op of a member", true, Json{{"op", "Prompt"}, {"from", "m"}}, error_reply("unknown op 'Prompt'")},
        {"op not text", true, Json{{"op", 7}, {"from", "m"}}, error_reply("unknown op ''")},
        {"not an object", true, Json::array({1}), error_reply(not_member)},
        {"servers before any were set", true, Json{{"op", "servers"}, {"from", "m"}},
         Json{{"ok", true}, {"servers", Json::array()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one fixture, so the switch is set anew each time and no row depends on
        // the one before it.
        f.state().enabled = c.enabled;
        EXPECT_EQ(f.request(c.request), c.reply);
    }
    // Checked once after all rows: neither the refused pane nor the requests without a sender may
    // have opened a prompt.
    EXPECT_TRUE(f.payloads("coord-approve").empty());
}

// The record says `child` is not a member, but its entry in `spawn_owners` is enough. Getting the
// unknown-op error instead of the membership error proves that the request passed the gate without
// a prompt.
TEST(CoordGate, ASpawnedPaneIsAMemberWhateverItsRecordSays) {
    CoordFixture f;
    f.state().enabled = true;
    f.add_pane("child", "w1", false);
    f.state().spawn_owners.with([](TextMap& m) { m["child"] = "lead"; });
    EXPECT_EQ(f.request(Json{{"op", "nope"}, {"from", "child"}}), error_reply("unknown op 'nope'"));
}

// Four requests go in and two activity events come out. The successful `servers` and `ping` leave
// none, the successful `notify` leaves one, and `nope` leaves one because it failed.
TEST(CoordActivity, ReportsTheFiveOpsAndEveryFailure) {
    CoordFixture f;
    f.state().enabled = true;
    f.add_pane("m", "lead", true);
    f.request(Json{{"op", "servers"}, {"from", "m"}});
    f.request(Json{{"op", "ping"}, {"from", "m"}});
    f.request(Json{{"op", "notify"}, {"from", "m"}, {"text", "a\r\nb"}, {"target", "t"}});
    f.request(Json{{"op", "nope"}, {"from", "m"}});
    auto activity = f.payloads("coord-activity", 2);
    ASSERT_EQ(activity.size(), 2u);
    for (auto& a : activity) {
        EXPECT_GT(a["at"].get<std::uint64_t>(), 0u);
        // The time differs on every run, so it is only checked to be above zero and then removed,
        // which lets the rest of the event be compared whole.
        a.erase("at");
    }
    // The preview turns the carriage return and the line feed into one space each, hence two
    // spaces between `a` and `b`.
    EXPECT_EQ(activity[0].dump(), Json({{"error", ""}, {"from", "m"}, {"fromName", "lead"}, {"ok", true}, {"op", "notify"}, {"target", "t"}, {"text", "a  b"}}).dump());
    EXPECT_EQ(activity[1]["error"], "unknown op 'nope'");
    EXPECT_EQ(activity[1]["ok"], false);
    auto notices = f.payloads("coord-notify", 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], Json({{"text", "a\r\nb"}}));  // the notice itself is passed on unchanged
}

// The rename happens while the join prompt is open. The name must therefore be taken before the
// request starts to wait; reading it when the activity is reported would give "after".
TEST(CoordActivity, CarriesTheNameThePaneHadWhenTheRequestCame) {
    CoordFixture f;
    f.state().enabled = true;
    f.add_pane("p", "before", false);
    auto reply = f.start(Json{{"op", "nope"}, {"from", "p"}});
    auto prompt = f.payloads("coord-approve", 1);
    ASSERT_EQ(prompt.size(), 1u);
    f.add_pane("p", "after", false);
    // The grant lets the request continue to the op lookup, where `nope` fails, and that failure
    // is what produces the activity event checked below.
    ASSERT_TRUE(f.call("coord_approved", {{"reqId", prompt[0]["reqId"]}, {"decision", "session"}}));
    EXPECT_EQ(reply.get(), error_reply("unknown op 'nope'"));
    EXPECT_EQ(f.payloads("coord-activity", 1).at(0)["fromName"], "before");
}

// The limit counts characters, not bytes: 400 times "é" is 800 bytes in UTF-8 and still comes back
// uncut. The ellipsis is added on top of the 400 kept characters, and only when something was cut.
TEST(OneLinePreview, CutsAfterFourHundredCharacters) {
    std::string four_hundred;
    for (int i = 0; i < 400; ++i) four_hundred += "é";
    EXPECT_EQ(one_line_preview(four_hundred), four_hundred);
    EXPECT_EQ(one_line_preview(four_hundred + "x"), four_hundred + "…");
    EXPECT_EQ(one_line_preview(std::string(1000, 'a')), std::string(400, 'a') + "…");
    EXPECT_EQ(one_line_preview("a\r\nb"), "a  b");
}

// "Session" with a capital is in the table to show that decisions are matched exactly: a word that
// is not recognised refuses the pane, and that refusal is kept just as "deny" is.
TEST(JoinPrompt, AnswersDecideAndAreKept) {
    const struct {
        const char* decision;
        bool member;
    } cases[] = {{"session", true}, {"project", true}, {"deny", false}, {"Session", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decision);
        // A new fixture for each decision starts the counter at zero again, so the prompt is `jn0`
        // every time and no earlier answer is remembered.
        CoordFixture f;
        f.state().enabled = true;
        f.add_pane("p", "w1", false, "/src");
        auto reply = f.start(Json{{"op", "servers"}, {"from", "p"}});
        auto prompt = f.payloads("coord-approve", 1);
        ASSERT_EQ(prompt.size(), 1u);
        EXPECT_EQ(prompt[0], Json({{"cwd", "/src"}, {"name", "w1"}, {"op", "join"}, {"reqId", "jn0"}, {"sessionId", "p"}}));
        ASSERT_EQ(f.call("coord_approved", {{"reqId", "jn0"}, {"decision", c.decision}}), Json(nullptr));
        EXPECT_EQ(reply_ok(reply.get()), c.member);
        // The answer holds without a new prompt, also when the record's flag is cleared again.
        f.add_pane("p", "w1", false);
        EXPECT_EQ(reply_ok(f.request(Json{{"op", "servers"}, {"from", "p"}})), c.member);
        EXPECT_EQ(f.payloads("coord-approve").size(), 1u);
    }
}

// Neither pane is registered here, yet both get a prompt: a sender id is enough to ask. The limit
// of one open prompt holds for each pane, not for the whole page.
TEST(JoinPrompt, EachPaneHasOneOpenAndOthersQueueBehindIt) {
    CoordFixture f;
    f.state().enabled = true;
    auto first = f.start(Json{{"op", "servers"}, {"from", "a"}});
    ASSERT_EQ(f.payloads("coord-approve", 1).size(), 1u);
    // Another pane's prompt is not turned away by the open one: the page shows it next.
    auto other = f.start(Json{{"op", "servers"}, {"from", "b"}});
    auto prompts = f.payloads("coord-approve", 2);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1]["sessionId"], "b");
    EXPECT_EQ(prompts[1]["reqId"], "jn1");
    // The same pane asking again while its prompt is open opens no second one.
    EXPECT_EQ(f.request(Json{{"op", "servers"}, {"from", "a"}}), error_reply(not_member));
    EXPECT_EQ(f.payloads("coord-approve").size(), 2u);
    // Answers find their request by reqId, so granting `jn0` releases only `a`, and `b` goes on
    // waiting until `jn1` is denied.
    ASSERT_TRUE(f.call("coord_approved", {{"reqId", "jn0"}, {"decision", "session"}}));
    EXPECT_TRUE(reply_ok(first.get()));
    ASSERT_TRUE(f.call("coord_approved", {{"reqId", "jn1"}, {"decision", "deny"}}));
    EXPECT_EQ(other.get(), error_reply(not_member));
    // Both a grant and a denial must remove the pane's entry. One left behind would look like a
    // prompt that is still open.
    EXPECT_TRUE(f.state().join_pending.with([](auto& p) { return p.empty(); }));
}

// The waiting request gets the same reply as a refused one, but the pane must not land among the
// refused. The counter also survives the reset, so an answer still on its way for `jn0` cannot hit
// the newer prompt `jn1`.
TEST(JoinPrompt, AResetAnswersItAsUnansweredAndRemembersNothing) {
    CoordFixture f;
    f.state().enabled = true;
    auto first = f.start(Json{{"op", "servers"}, {"from", "a"}});
    ASSERT_EQ(f.payloads("coord-approve", 1).size(), 1u);
    ASSERT_TRUE(f.call("coord_reset"));
    EXPECT_EQ(first.get(), error_reply(not_member));
    // Not refused for good: the next request asks again, under the next number.
    auto second = f.start(Json{{"op", "servers"}, {"from", "a"}});
    auto prompts = f.payloads("coord-approve", 2);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1]["reqId"], "jn1");
    ASSERT_TRUE(f.call("coord_approved", {{"reqId", "jn1"}, {"decision", "session"}}));
    EXPECT_TRUE(reply_ok(second.get()));
}

// Plays the steps of a reset by hand, to hold it at the point where the old request still waits
// and a newer prompt of the same pane is already open.
TEST(JoinPrompt, AWakingPromptLeavesANewerOneOpen) {
    CoordFixture f;
    f.state().enabled = true;
    auto old = f.start(Json{{"op", "servers"}, {"from", "a"}});
    ASSERT_EQ(f.payloads("coord-approve", 1).size(), 1u);
    // The reset empties `join_pending` before it drops the slot, so a new prompt can open between.
    f.state().join_pending.with([](auto& p) { p.clear(); });
    // Opens as `jn1`, because with its entry cleared pane `a` no longer counts as having an open
    // prompt, although the slot of `jn0` still exists.
    auto newer = f.start(Json{{"op", "servers"}, {"from", "a"}});
    ASSERT_EQ(f.payloads("coord-approve", 2).size(), 2u);
    std::optional<ReplySender> dropped;
    // The sender is moved out of the map first and destroyed only after `with` has returned, which
    // is what wakes the old request. The slot `jn0` must exist here, since `mapped()` may not be
    // called on an empty node handle.
    f.state().pending_approvals.with([&](SlotMap& m) { dropped.emplace(std::move(m.extract("jn0").mapped())); });
    dropped.reset();
    EXPECT_EQ(old.get(), error_reply(not_member));
    auto pending = f.state().join_pending.with([](auto& p) { return p; });
    // The old request cleans up as it wakes, and it may remove the pane's entry only if that still
    // holds its own id. Erasing by pane alone would delete `jn1` and let a further prompt open
    // beside it.
    EXPECT_EQ(pending, (TextMap{{"a", "jn1"}}));
    ASSERT_TRUE(f.call("coord_approved", {{"reqId", "jn1"}, {"decision", "session"}}));
    EXPECT_TRUE(reply_ok(newer.get()));
}

// An approval asked from within a request's task, as the ops that act on other panes ask it.
std::future<std::expected<void, std::string>> ask(CoordFixture& f, std::string key) {
    // The body carries no reqId; the approval adds it before the prompt is sent. The key is what a
    // remembered decision is stored under and is not part of the prompt.
    return boost::asio::co_spawn(
        f.runtime.io(),
        coord_request_approval(f.app, f.state(), f.asker, std::move(key), Json{{"op", "prompt"}, {"name", "w1"}}),
        boost::asio::use_future);
}

// Each row asks twice with the same key: the first result shows what the decision does, the second
// what it left behind. "allow" and "deny" hold for one question, while "always", "never" and
// "session" also settle the next. An empty or wrongly capitalised word refuses once and is not
// remembered.
TEST(Approval, DecisionsAndWhatTheyLeaveBehind) {
    const struct {
        const char* decision;
        const char* refusal;  // empty: allowed
        const char* next;     // the same key asked again: "ask", "allow" or a refusal
    } cases[] = {
        {"allow", "", "ask"},
        {"always", "", "allow"},
        {"never", "refused", "refused — you chose to always refuse this for this session"},
        {"session", "", "allow"},
        {"deny", "refused", "ask"},
        {"Allow", "refused", "ask"},
        {"", "refused", "ask"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decision);
        CoordFixture f;
        auto first = ask(f, "prompt:s1");
        auto prompt = f.payloads("coord-approve", 1);
        ASSERT_EQ(prompt.size(), 1u);
        EXPECT_EQ(prompt[0]["reqId"], "ap0");
        ASSERT_TRUE(f.call("coord_approved", {{"reqId", "ap0"}, {"decision", c.decision}}));
        auto got = first.get();
        // Success is turned into an empty text, so allowed and refused rows can be compared in the
        // same way.
        EXPECT_EQ(got ? "" : got.error(), c.refusal);

        auto second = ask(f, "prompt:s1");
        if (std::string(c.next) == "ask") {
            ASSERT_EQ(f.payloads("coord-approve", 2).size(), 2u);
            // The second question has to be answered too, or its future would never become ready.
            // Its id `ap1` shows that it drew a new number.
            ASSERT_TRUE(f.call("coord_approved", {{"reqId", "ap1"}, {"decision", "allow"}}));
            EXPECT_TRUE(second.get());
            continue;
        }
        auto again = second.get();
        EXPECT_EQ(again ? "allow" : again.error(), std::string(c.next));
        EXPECT_EQ(f.payloads("coord-approve").size(), 1u);
        // The first question used number 0 and moved the counter to 1. A remembered answer is
        // given before a number is drawn, so it stays there.
        EXPECT_EQ(f.state().request_counter.load(), 1u);  // no number drawn
    }
}

// The second key still opens a prompt after "always" was given for the first. The reset then ends
// that prompt without an answer, which reads differently from "refused" so that the caller can
// tell the two apart.
TEST(Approval, AlwaysCoversOnlyItsKey) {
    CoordFixture f;
    auto first = ask(f, "prompt:s1");
    ASSERT_EQ(f.payloads("coord-approve", 1).size(), 1u);
    ASSERT_TRUE(f.call("coord_approved", {{"reqId", "ap0"}, {"decision", "always"}}));
    ASSERT_TRUE(first.get());
    auto other = ask(f, "prompt:s2");
    ASSERT_EQ(f.payloads("coord-approve", 2).size(), 2u);
    ASSERT_TRUE(f.call("coord_reset"));
    EXPECT_EQ(other.get(), std::unexpected(std::string("no answer — the approval prompt went unanswered")));
}

TEST(Approval, SwitchesLetEverythingThrough) {
    CoordFixture f;
    // A remembered `false` is a standing refusal for this key. Both switches are thus shown to be
    // looked at before remembered decisions, since either one lets the request through.
    f.state().remembered_decisions.with([](auto& m) { m["prompt:s1"] = false; });
    f.state().approve_required = false;
    EXPECT_TRUE(ask(f, "prompt:s1").get());
    f.state().approve_required = true;
    f.state().approved_for_session = true;
    EXPECT_TRUE(ask(f, "prompt:s1").get());
    EXPECT_TRUE(f.payloads("coord-approve").empty());
    EXPECT_EQ(f.state().request_counter.load(), 0u);
}

// The join and the approval are asked for the same asker, so a single `drop_prompts_of` must find
// both kinds, wake both waiting tasks and tell the page to take both prompts down.
TEST(Approval, AnAgentThatWentAwayTakesItsQuestionsDownAndAsksNoMore) {
    CoordFixture f;
    f.state().enabled = true;
    auto join = f.ask_as(Json{{"op", "servers"}, {"from", "a"}});
    // Two requests' tasks draw their numbers in no promised order: the join's is shown first.
    ASSERT_EQ(f.payloads("coord-approve", 1).size(), 1u);
    auto approval = ask(f, "prompt:s1");
    ASSERT_EQ(f.payloads("coord-approve", 2).size(), 2u);
    drop_prompts_of(f.state(), f.asker);
    const auto unanswered = std::unexpected(std::string("no answer — the approval prompt went unanswered"));
    EXPECT_EQ(approval.get(), unanswered);
    EXPECT_EQ(join.get(), error_reply(not_member));
    auto dropped = f.payloads("coord-approve-dropped", 2);
    ASSERT_EQ(dropped.size(), 2u);
    // Compared as sets because the order in which the two prompts are dropped does not matter.
    EXPECT_EQ(std::set<Json>(dropped.begin(), dropped.end()), (std::set<Json>{{{"reqId", "jn0"}}, {{"reqId", "ap1"}}}));
    // Late answers find nothing: nothing is remembered, and the pane is not refused for good.
    ASSERT_TRUE(f.call("coord_approved", {{"reqId", "ap1"}, {"decision", "always"}}));
    ASSERT_TRUE(f.call("coord_approved", {{"reqId", "jn0"}, {"decision", "session"}}));
    EXPECT_TRUE(f.state().remembered_decisions.with([](auto& m) { return m.empty(); }));
    EXPECT_TRUE(f.state().join_granted.with([](TextSet& s) { return s.empty(); }));
    EXPECT_TRUE(f.state().join_refused.with([](TextSet& s) { return s.empty(); }));
    EXPECT_TRUE(f.state().join_pending.with([](auto& p) { return p.empty(); }));
    // A question the gone agent would ask next is taken down as soon as it shows.
    EXPECT_EQ(ask(f, "prompt:s2").get(), unanswered);
    EXPECT_EQ(f.payloads("coord-approve-dropped", 3).back(), Json({{"reqId", "ap2"}}));
    EXPECT_TRUE(f.state().pending_approvals.with([](SlotMap& m) { return m.empty(); }));
}

// The prefix tells the kind of prompt and the number comes from the shared counter, so the
// approval after `jn0` is `ap1` and not `ap0`.
TEST(RequestIds, JoinAndApprovalShareOneCounter) {
    CoordFixture f;
    f.state().enabled = true;
    auto join = f.start(Json{{"op", "servers"}, {"from", "a"}});
    ASSERT_EQ(f.payloads("coord-approve", 1).size(), 1u);
    auto approval = ask(f, "broadcast");
    auto prompts = f.payloads("coord-approve", 2);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0]["reqId"], "jn0");
    EXPECT_EQ(prompts[1]["reqId"], "ap1");
    EXPECT_EQ(prompts[1], Json({{"name", "w1"}, {"op", "prompt"}, {"reqId", "ap1"}}));
    // A reset wakes both at once; later answers find nothing and change nothing.
    ASSERT_TRUE(f.call("coord_reset"));
    EXPECT_EQ(join.get(), error_reply(not_member));
    EXPECT_EQ(approval.get(), std::unexpected(std::string("no answer — the approval prompt went unanswered")));
    EXPECT_EQ(f.payloads("coord-approve-dropped", 2).size(), 2u);
    // Covers an id that was dropped, the same id once more and one that never existed. Each is
    // accepted quietly, and "never" would show up in `remembered_decisions` if any of them took
    // effect.
    for (const char* id : {"ap1", "ap1", "ap99"}) {
        EXPECT_EQ(f.call("coord_approved", {{"reqId", id}, {"decision", "never"}}), Json(nullptr));
    }
    EXPECT_TRUE(f.state().remembered_decisions.with([](auto& m) { return m.empty(); }));
}

TEST(CoordCommands, SwitchesAndServers) {
    CoordFixture f;
    EXPECT_EQ(f.call("coord_is_enabled"), Json(false));
    ASSERT_TRUE(f.call("coord_set_enabled", {{"enabled", true}}));
    EXPECT_EQ(f.call("coord_is_enabled"), Json(true));
    ASSERT_TRUE(f.call("coord_set_approve", {{"required", false}}));
    EXPECT_FALSE(f.state().approve_required.load());

    // Two servers of the same name are both kept, in the order given, and an empty `cwd` is
    // allowed. The unknown field `extra` is accepted but does not appear in the reply.
    Json two = Json::array({Json{{"name", "web"}, {"kind", "ssh"}, {"cwd", "/srv"}, {"extra", 1}},
                            Json{{"name", "web"}, {"kind", "ssh"}, {"cwd", ""}}});
    ASSERT_TRUE(f.call("coord_set_servers", {{"servers", two}}));
    f.add_pane("m", "lead", true);
    EXPECT_EQ(reply_line(f.request(Json{{"op", "servers"}, {"from", "m"}})),
              R"({"ok":true,"servers":[{"cwd":"/srv","kind":"ssh","name":"web"},{"cwd":"","kind":"ssh","name":"web"}]})"
              "\n");

    const struct {
        Json servers;
        const char* error;
    } refused[] = {
        {Json::array({Json{{"name", "a"}, {"kind", "ssh"}}}), "missing field `cwd`"},
        {Json::array({Json{{"name", "a"}, {"kind", "ssh"}, {"cwd", nullptr}}}), "invalid type: null, expected a string"},
        {Json::array({"a"}), "invalid type: string \"a\", expected struct ServerMeta"},
        {Json::object(), "invalid type: map, expected a sequence"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.error);
        auto got = f.call("coord_set_servers", {{"servers", c.servers}});
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), std::string("invalid args `servers` for command `coord_set_servers`: ") + c.error);
    }
    // A refused list must leave the earlier one in place, so the count is still the 2 servers set
    // before the loop.
    EXPECT_EQ(f.state().servers.with([](auto& s) { return s.size(); }), 2u);
    // An empty list is valid and clears the registry, which shows that the command replaces the
    // list and does not add to it.
    ASSERT_TRUE(f.call("coord_set_servers", {{"servers", Json::array()}}));
    EXPECT_EQ(f.state().servers.with([](auto& s) { return s.size(); }), 0u);
}

TEST(CoordCommands, ResetAndForgetKeepWhatOutlivesAPage) {
    CoordFixture f;
    f.add_pane("p", "w1", true);
    f.state().spawned.with([](TextSet& s) { s.insert("p"); });
    f.state().spawned_idle.with([](TextSet& s) { s.insert("p"); });
    // `p` stands on both sides, as a pane that `lead` owns and as the owner of `child`, so the
    // test can tell which of the two entries forgetting `p` removes.
    f.state().spawn_owners.with([](TextMap& m) { m["p"] = "lead"; m["child"] = "p"; });
    f.state().join_refused.with([](TextSet& s) { s.insert("r"); });
    f.state().read_cursors.with([](auto& m) { m["p\nq"] = 5; });
    f.state().remembered_decisions.with([](auto& m) { m["broadcast"] = true; });

    // Forgetting an unknown pane succeeds and leaves everything else alone, so the page need not
    // know whether the pane was ever registered.
    ASSERT_EQ(f.call("coord_forget", {{"sessionId", "never-registered"}}), Json(nullptr));
    ASSERT_EQ(f.call("coord_forget", {{"sessionId", "p"}}), Json(nullptr));
    EXPECT_TRUE(f.state().panes.with([](auto& m) { return m.empty(); }));
    EXPECT_TRUE(f.state().spawned.with([](auto& s) { return s.empty(); }));
    EXPECT_TRUE(f.state().spawned_idle.with([](auto& s) { return s.empty(); }));
    // The pane it asked for still counts it as its owner; its read positions stay.
    EXPECT_EQ(f.state().spawn_owners.with([](TextMap& m) { return m; }), (TextMap{{"child", "p"}}));
    EXPECT_EQ(f.state().read_cursors.with([](auto& m) { return m.size(); }), 1u);

    // The second reset shows that repeating it does no harm. Read positions are cleared, while
    // pane ownership, refused joins and remembered decisions stay.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(f.call("coord_reset"), Json(nullptr));
    EXPECT_TRUE(f.state().read_cursors.with([](auto& m) { return m.empty(); }));
    EXPECT_EQ(f.state().spawn_owners.with([](TextMap& m) { return m.size(); }), 1u);
    EXPECT_TRUE(f.state().join_refused.with([](TextSet& s) { return s.contains("r"); }));
    EXPECT_EQ(f.state().remembered_decisions.with([](auto& m) { return m.size(); }), 1u);
}

// Arguments are checked before a command acts. The text "true" is not converted to a boolean, and
// the switch stays off.
TEST(CoordCommands, ArgumentsOfTheWrongTypeAreRefused) {
    CoordFixture f;
    auto got = f.call("coord_set_enabled", {{"enabled", "true"}});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "invalid args `enabled` for command `coord_set_enabled`: invalid type: string \"true\", expected a boolean");
    EXPECT_FALSE(f.state().enabled.load());
    // No prompt `ap0` is open, and with a decision the command would quietly succeed. The error
    // shows that a missing argument is reported before the id is looked up.
    got = f.call("coord_approved", {{"reqId", "ap0"}});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "invalid args `decision` for command `coord_approved`: command coord_approved missing required key decision");
}

}  // namespace
}  // namespace quorvane::coord
