// The registry with a small owner of its own: what reaches the owner, and when its queue ends.
#include <gtest/gtest.h>

#include <future>

#include "app/commands.h"
#include "command/dispatcher.h"
#include "session/daemon_sessions.h"
#include "session/session_manager.h"
#include "session_fixture.h"

namespace quorvane::test {
namespace {

using session::SessionInput;
namespace input = session::input;

// The test's handles on one registered session. The flow is shared with the registry, so a test
// can add to the count and see acknowledgements lower it.
struct Registered {
    std::shared_ptr<session::OutputFlow> flow = std::make_shared<session::OutputFlow>();
    std::unique_ptr<TestOwner> owner;
};

// Splits a new queue in two: the receiver goes to a TestOwner reading on the runtime, the sender
// to the registry. No sender is kept here, so the owner's queue ends as soon as the registry lets
// go of its own.
Registered register_owner(AppFixture& f, const std::string& id, session::AckMessages acks = session::AckMessages::queued) {
    Registered r;
    auto [sender, receiver] = session::make_input_queue(acks);
    r.owner = std::make_unique<TestOwner>(f.runtime, std::move(receiver));
    f.sessions->register_session(id, r.flow, std::move(sender));
    return r;
}

// Runs a command through the dispatcher as the page would, and waits for its answer.
command::Result run_command(AppFixture& f, const std::string& name, Json args) {
    std::promise<command::Result> answer;
    command::Request request;
    request.command = name;
    request.payload.json = std::move(args);
    // The reply captures a local by reference, which works because this function does not return
    // before the answer has come.
    request.reply = [&answer](const command::Result& r) { answer.set_value(r); };
    const app::CommandTable commands(nullptr, f.sessions);
    const command::Command* found = commands.find(name);
    // ASSERT macros return without a value and cannot be used in a function with a result, so a
    // missing command is reported here and turned into an error below.
    EXPECT_NE(found, nullptr);
    if (!found) return std::unexpected("no command " + name);
    command::invoke_handler(f.app, *found, std::move(request));
    // Waiting here finishes one command before the next is sent, which lets the tests expect
    // messages in call order. There is no time limit, so a handler that never replies would hang
    // the test.
    return answer.get_future().get();
}

TEST(SessionManager, EveryCommandReachesTheOwnerInOrder) {
    AppFixture f;
    auto s = register_owner(f, "s1");
    s.flow->add_pushed(1000);
    EXPECT_EQ(run_command(f, "ssh_send", {{"sessionId", "s1"}, {"b64", "aGk="}}), Json(nullptr));
    EXPECT_EQ(run_command(f, "ssh_send", {{"sessionId", "s1"}, {"b64", ""}}), Json(nullptr));
    EXPECT_EQ(run_command(f, "ssh_resize", {{"sessionId", "s1"}, {"cols", 120}, {"rows", 40}}), Json(nullptr));
    EXPECT_EQ(run_command(f, "ssh_ack", {{"sessionId", "s1"}, {"bytes", 300}}), Json(nullptr));
    EXPECT_EQ(s.flow->unacked.load(), 700);
    EXPECT_EQ(run_command(f, "ssh_disconnect", {{"sessionId", "s1"}}), Json(nullptr));
    // The second disconnect finds no entry and still answers null. It queues nothing, so the owner
    // gets five messages: two Data, a Resize, an Ack and one Close.
    EXPECT_EQ(run_command(f, "ssh_disconnect", {{"sessionId", "s1"}}), Json(nullptr));

    auto got = s.owner->wait_for_messages(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(std::get<input::Data>(got[0]).bytes, "hi");
    // An empty send is passed on as an empty Data message, not skipped.
    EXPECT_EQ(std::get<input::Data>(got[1]).bytes, "");
    EXPECT_EQ(std::get<input::Resize>(got[2]).cols, 120u);
    EXPECT_EQ(std::get<input::Resize>(got[2]).rows, 40u);
    EXPECT_EQ(std::get<input::Ack>(got[3]).bytes, 300u);
    EXPECT_TRUE(std::holds_alternative<input::Close>(got[4]));
    // Disconnecting released the registry's sending end, so the owner's queue ends.
    EXPECT_TRUE(s.owner->wait_for_end());
    EXPECT_EQ(run_command(f, "ssh_send", {{"sessionId", "s1"}, {"b64", "aGk="}}).error(), "no such session");
}

TEST(SessionManager, AnOwnerWithoutAckMessagesStillHasItsCountLowered) {
    AppFixture f;
    auto s = register_owner(f, "s1", session::AckMessages::dropped);
    s.flow->add_pushed(1000);
    EXPECT_EQ(run_command(f, "ssh_send", {{"sessionId", "s1"}, {"b64", "aGk="}}), Json(nullptr));
    EXPECT_EQ(run_command(f, "ssh_ack", {{"sessionId", "s1"}, {"bytes", 300}}), Json(nullptr));
    EXPECT_EQ(run_command(f, "ssh_resize", {{"sessionId", "s1"}, {"cols", 120}, {"rows", 40}}), Json(nullptr));
    // The count is lowered by the registry itself, 1000 - 300 = 700, whether or not the owner is
    // told.
    EXPECT_EQ(s.flow->unacked.load(), 700);

    // The resize was sent after the acknowledgement, so finding it in second place shows that no
    // Ack message was queued between them.
    auto got = s.owner->wait_for_messages(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<input::Data>(got[0]).bytes, "hi");
    EXPECT_EQ(std::get<input::Resize>(got[1]).cols, 120u);
}

TEST(SessionManager, SizesAreClampedNotWrapped) {
    AppFixture f;
    auto s = register_owner(f, "s-clamp");
    // 65536 + 80 cut to 16 bits would wrap to 80, a believable but wrong width. Clamping gives
    // 65535 instead, and a size of 0 passes through unchanged.
    EXPECT_EQ(run_command(f, "ssh_resize", {{"sessionId", "s-clamp"}, {"cols", 65536 + 80}, {"rows", 4294967295u}}),
              Json(nullptr));
    EXPECT_EQ(run_command(f, "ssh_resize", {{"sessionId", "s-clamp"}, {"cols", 65535}, {"rows", 0}}), Json(nullptr));
    auto got = s.owner->wait_for_messages(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<input::Resize>(got[0]).cols, 65535u);
    EXPECT_EQ(std::get<input::Resize>(got[0]).rows, 65535u);
    EXPECT_EQ(std::get<input::Resize>(got[1]).cols, 65535u);
    EXPECT_EQ(std::get<input::Resize>(got[1]).rows, 0u);
}

TEST(SessionManager, UnknownAndAbandonedSessions) {
    AppFixture f;
    // Input for an unknown id is an error, because the bytes or the size would be lost. An
    // acknowledgement or a disconnect has nothing left to do there and answers null.
    EXPECT_EQ(run_command(f, "ssh_send", {{"sessionId", "nobody"}, {"b64", "QQ=="}}).error(), "no such session");
    EXPECT_EQ(run_command(f, "ssh_resize", {{"sessionId", "nobody"}, {"cols", 1}, {"rows", 1}}).error(),
              "no such session");
    EXPECT_EQ(run_command(f, "ssh_ack", {{"sessionId", "nobody"}, {"bytes", 1}}), Json(nullptr));
    EXPECT_EQ(run_command(f, "ssh_disconnect", {{"sessionId", "nobody"}}), Json(nullptr));

    // An owner that stopped reading: its entry is still there, but nothing reaches it.
    auto flow = std::make_shared<session::OutputFlow>();
    {
        // The receiver is destroyed at the end of this block while the sender lives on in the
        // registry. That is why the error below is "session closed" and not "no such session".
        auto [sender, receiver] = session::make_input_queue();
        f.sessions->register_session("gone", flow, std::move(sender));
    }
    EXPECT_EQ(run_command(f, "ssh_send", {{"sessionId", "gone"}, {"b64", "QQ=="}}).error(), "session closed");
    EXPECT_EQ(run_command(f, "ssh_resize", {{"sessionId", "gone"}, {"cols", 1}, {"rows", 1}}).error(), "session closed");
    flow->add_pushed(10);
    EXPECT_EQ(run_command(f, "ssh_ack", {{"sessionId", "gone"}, {"bytes", 4}}), Json(nullptr));
    // 10 - 4 = 6: the count goes down even though nobody reads the queue.
    EXPECT_EQ(flow->unacked.load(), 6);
}

TEST(SessionManager, BadBase64ChangesNothing) {
    AppFixture f;
    auto s = register_owner(f, "s-b64");
    // "QQ" lacks its padding and is refused before anything is queued, so the first message the
    // owner sees is the "A" from the valid send.
    auto r = run_command(f, "ssh_send", {{"sessionId", "s-b64"}, {"b64", "QQ"}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("bad base64: ")) << r.error();
    EXPECT_EQ(run_command(f, "ssh_send", {{"sessionId", "s-b64"}, {"b64", "QQ=="}}), Json(nullptr));
    auto got = s.owner->wait_for_messages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<input::Data>(got[0]).bytes, "A");
}

TEST(SessionManager, RegisteringAgainReplacesAndEndsTheEarlierQueue) {
    AppFixture f;
    auto first = register_owner(f, "twice");
    auto second = register_owner(f, "twice");
    // Replacing the entry drops the first sender, and that alone ends the first owner's queue.
    EXPECT_TRUE(first.owner->wait_for_end());
    ASSERT_TRUE(f.sessions->send_session_input("twice", "x"));
    EXPECT_EQ(second.owner->wait_for_messages(1).size(), 1u);
    first.flow->add_pushed(50);
    // This acknowledgement goes to the flow registered second, so the 50 bytes pushed on the first
    // one stay unacknowledged.
    f.sessions->acknowledge_output("twice", 50);
    EXPECT_EQ(first.flow->unacked.load(), 50) << "the replaced flow is no longer the registry's";
}

TEST(SessionManager, ASessionRemovedBeforeItRegistersIsNotRegistered) {
    AppFixture f;
    auto& sessions = *f.sessions;
    sessions.remove_session("early");
    // The registry remembers the early removal and drops this sender at once. The owner sees its
    // queue end instead of waiting for input that could never come.
    auto late = register_owner(f, "early");
    EXPECT_TRUE(late.owner->wait_for_end());
    EXPECT_EQ(sessions.send_session_input("early", "x").error(), "no such session");
    // The memory of it was used up by that registration.
    auto again = register_owner(f, "early");
    EXPECT_TRUE(sessions.send_session_input("early", "x"));
}

TEST(SessionManager, RemovedIdsAreRememberedOnceAndAgeOut) {
    AppFixture f;
    auto& sessions = *f.sessions;
    // Removed twice, it takes one place: 255 more removals keep it in the 256 remembered.
    sessions.remove_session("kept");
    sessions.remove_session("kept");
    for (int i = 0; i < 255; ++i) sessions.remove_session("other-" + std::to_string(i));
    auto kept = register_owner(f, "kept");
    EXPECT_TRUE(kept.owner->wait_for_end());

    // After 257 distinct removals the first is forgotten and may register.
    for (int i = 0; i < 257; ++i) sessions.remove_session("aged-" + std::to_string(i));
    // The 256 places now hold aged-1 to aged-256. aged-0 was pushed out by the last removal, while
    // aged-1 is the oldest still remembered and is refused.
    auto aged = register_owner(f, "aged-0");
    EXPECT_TRUE(sessions.send_session_input("aged-0", "x"));
    auto young = register_owner(f, "aged-1");
    EXPECT_EQ(sessions.send_session_input("aged-1", "x").error(), "no such session");
}

TEST(SessionManager, RemovingAnEntryEndsTheOwnersQueueAfterWhatWasQueued) {
    AppFixture f;
    auto s = register_owner(f, "ending");
    ASSERT_TRUE(f.sessions->send_session_input("ending", "last words"));
    f.sessions->remove_session("ending");
    // Waiting for the end first makes the next check final: the reader marks the end only after
    // storing what was queued. One message also shows that remove_session, unlike ssh_disconnect,
    // sends no Close of its own.
    EXPECT_TRUE(s.owner->wait_for_end());
    auto got = s.owner->wait_for_messages(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<input::Data>(got[0]).bytes, "last words");
}

TEST(SessionManager, ADaemonHeldSessionStaysKnownAsSuchAfterItEnds) {
    AppFixture f;
    auto s = register_owner(f, "held");
    EXPECT_EQ(run_command(f, "session_is_daemon", {{"sessionId", "held"}}), Json(false));
    // The mark is set by id alone, apart from the registry entry, so the disconnect below removes
    // the entry and leaves the mark.
    session::register_daemon_session("held");
    EXPECT_EQ(run_command(f, "session_is_daemon", {{"sessionId", "held"}}), Json(true));
    EXPECT_EQ(run_command(f, "ssh_disconnect", {{"sessionId", "held"}}), Json(nullptr));
    EXPECT_TRUE(s.owner->wait_for_end());
    EXPECT_EQ(run_command(f, "session_is_daemon", {{"sessionId", "held"}}), Json(true));
}

}  // namespace
}  // namespace quorvane::test
