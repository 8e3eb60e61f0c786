// The output reader of a terminal session, fed by hand: batches, the last batch and the order of
// the closing events.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "session/output_flow.h"
#include "shell_rig.h"
#include "ssh/detail/shell_tasks.h"

namespace quorvane::ssh::detail {
namespace {

// Drives ssh_channel_reader without a server: output and an ending are put into a ShellStream by
// hand, the coroutine runs on the fixture's runtime, and its events are read back from the
// recorder. The stream and the flow are shared with the reader, so a test can go on delivering
// after start and can look at the unacknowledged byte count at the end. Where batch boundaries
// matter, the stream is filled before start. The trail is read once done is ready, when the
// closing event has been recorded.
struct ReaderRig {
    test::TempHome home;
    test::AppFixture fixture;
    std::shared_ptr<ShellStream> stream = std::make_shared<ShellStream>([] {});
    std::shared_ptr<session::OutputFlow> flow = std::make_shared<session::OutputFlow>();
    std::future<void> done;
    // This body runs before the members are destroyed, so the wait happens while the fixture,
    // stream and flow still exist. Dropping the future would not wait for the coroutine.
    ~ReaderRig() { fixture.runtime.wait_idle(); }

    void start() {
        // The coroutine takes ownership of the state, and "s1" is the id under which its output is
        // later looked up.
        auto state = std::make_unique<ReaderState>(ReaderState{.app = fixture.app, .sessions = *fixture.sessions, .session_id = "s1", .connection = {}, .stream = stream, .flow = flow, .forwards = {}});
        done = boost::asio::co_spawn(fixture.runtime.io(), ssh_channel_reader(std::move(state)), boost::asio::use_future);
    }

    // The events in order, output as "data:<size>", the end as "closed:<reason>".
    std::vector<std::string> trail() {
        std::vector<std::string> out;
        for (const auto& e : fixture.recorder.events()) {
            // The payload is base64, so it is decoded first: the size shown is that of the output,
            // not of its longer encoded form.
            if (e.event == "ssh-data") out.push_back("data:" + std::to_string(util::base64_decode(e.payload.at("b64").get<std::string>())->size()));
            if (e.event == "ssh-closed") out.push_back("closed:" + e.payload.at("reason").get<std::string>());
        }
        return out;
    }
};

TEST(ChannelReader, OutputBeforeTheEndIsPushedWholeAndCountedOnlyWhenOverTheBatchSize) {
    struct Case {
        std::size_t bytes;
        std::int64_t counted;  // a batch pushed for its size is counted; the last one is not
    };
    // 65,535 bytes are not over the batch size, so they go out as the last batch, uncounted. One
    // byte more is over it and is counted.
    const Case cases[] = {{65'535, 0}, {65'536, 65'536}, {100'000, 100'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ReaderRig rig;
        rig.stream->deliver(std::string(c.bytes, 'o'));
        rig.stream->end("eof");
        rig.start();
        ASSERT_EQ(rig.done.wait_for(test::hang_guard), std::future_status::ready);
        EXPECT_EQ(rig.trail(), (std::vector<std::string>{"data:" + std::to_string(c.bytes), "closed:eof"}));
        EXPECT_EQ(rig.flow->unacked.load(), c.counted);
    }
}

// Reads already waiting are joined into one batch until it is over the batch size; a read is
// never split between batches.
TEST(ChannelReader, WaitingReadsAreJoinedWholeUntilOverTheBatchSize) {
    struct Case {
        const char* name;
        std::vector<std::size_t> reads;
        std::vector<std::string> trail;
    };
    // Two reads of 30,000 make 60,000, still within the size, so a third joins and 90,000 go out;
    // the other two follow as the last batch. Likewise 65,535 is not yet over, so the single byte
    // joins it and the 5 bytes are left for the next batch.
    const Case cases[] = {
        {"five small reads", {30'000, 30'000, 30'000, 30'000, 30'000}, {"data:90000", "data:60000", "closed:eof"}},
        {"a large read goes alone", {70'000, 10}, {"data:70000", "data:10", "closed:eof"}},
        {"exactly the batch size waits for one more", {65'535, 1, 5}, {"data:65536", "data:5", "closed:eof"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig;
        // All reads are queued before the reader starts; otherwise the batches would depend on
        // which had arrived in time.
        for (auto n : c.reads) rig.stream->deliver(std::string(n, 'o'));
        rig.stream->end("eof");
        rig.start();
        ASSERT_EQ(rig.done.wait_for(test::hang_guard), std::future_status::ready);
        EXPECT_EQ(rig.trail(), c.trail);
    }
}

TEST(ChannelReader, EndReasons) {
    struct Case {
        const char* name;
        std::function<void(ShellStream&)> end;
        std::vector<std::string> trail;
    };
    // In the last case the disconnect wins over both the queued output and the later "eof": no
    // data event appears and the reason is "disconnected".
    const Case cases[] = {
        {"server end-of-file", [](ShellStream& s) { s.deliver("bye"); s.end("eof"); }, {"data:3", "closed:eof"}},
        {"closed", [](ShellStream& s) { s.end("closed"); }, {"closed:closed"}},
        {"disconnect comes before later output", [](ShellStream& s) { s.raise_disconnect(); s.deliver("late"); s.end("eof"); }, {"closed:disconnected"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig;
        c.end(*rig.stream);
        rig.start();
        ASSERT_EQ(rig.done.wait_for(test::hang_guard), std::future_status::ready);
        EXPECT_EQ(rig.trail(), c.trail);
    }
}

TEST(ChannelReader, QuietOutputIsPushedWithoutWaitingForMore) {
    ReaderRig rig;
    test::SessionWatch watch(rig.fixture.recorder);
    rig.start();
    // The second delivery waits until the first has been seen, so "a" must go out alone while the
    // stream is still open.
    rig.stream->deliver("a");
    EXPECT_TRUE(watch.wait_output("s1", "a"));
    rig.stream->deliver("b");
    EXPECT_TRUE(watch.wait_output("s1", "ab"));
    rig.stream->end("closed");
    ASSERT_EQ(rig.done.wait_for(test::hang_guard), std::future_status::ready);
    EXPECT_EQ(watch.wait_closed("s1"), "closed");
    // Both one-byte batches were pushed before the end, so they count although they are far below
    // the batch size.
    EXPECT_EQ(rig.flow->unacked.load(), 2);
}

}  // namespace
}  // namespace quorvane::ssh::detail
