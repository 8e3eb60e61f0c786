// Frames over a real Unix socket pair: reads that arrive in pieces, a refused id, a stream that ends.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "proto/frame_io.h"

namespace quorvane::proto {
namespace {

namespace asio = boost::asio;

// Exercises write_frame and FrameReader over a connected pair of Unix sockets that share one
// io_context, with a_ as the writing end and b_ as the reading end. Most steps go through run,
// which drives a single coroutine to its end, so whatever it waits for must already be in the
// socket. Where writer and reader depend on each other, both are spawned first and the context is
// run once for the two. Tests that need a fresh stream connect a local pair on the same context.
class FrameIo : public ::testing::Test {
protected:
    FrameIo() : a_(io_), b_(io_) { asio::local::connect_pair(a_, b_); }

    // Spawns the task, runs the context until no work is left and hands back the result. A read
    // whose bytes have not been written yet would keep io_.run() from returning.
    template <class T>
    T run(asio::awaitable<T> task) {
        auto future = asio::co_spawn(io_, std::move(task), asio::use_future);
        // An earlier run that ran out of work leaves the context stopped, and io_.run() would then
        // return at once without resuming the task.
        io_.restart();
        io_.run();
        // The task has finished by now, so this does not block; an exception thrown inside it is
        // rethrown here.
        return future.get();
    }

    // Declared before the sockets, which are built on it: it is constructed first and destroyed
    // last.
    asio::io_context io_;
    Socket a_;
    Socket b_;
};

TEST_F(FrameIo, FramesRoundTripInOrder) {
    // The writer runs beside the reader: a payload larger than the socket buffer needs both.
    auto writer = asio::co_spawn(
        io_, [&]() -> asio::awaitable<bool> {
            // Named frames: g++ 12 mishandles temporaries inside a co_await expression.
            const Frame list{FrameKind::control, "", R"({"op":"list"})"};
            // 255 bytes is the longest id that the one-byte length field can express.
            const Frame input{FrameKind::input, std::string(255, 's'), std::string(1'000'000, 'x')};
            auto r1 = co_await write_frame(a_, list);
            auto r2 = co_await write_frame(a_, input);
            co_return r1&& r2;
        },
        asio::use_future);
    auto reader = asio::co_spawn(
        io_, [&]() -> asio::awaitable<std::pair<std::expected<Frame, std::string>, std::expected<Frame, std::string>>> {
            // Both reads share one reader, because the first may already have taken bytes of the
            // second frame out of the socket.
            FrameReader reader;
            auto first = co_await reader.read(b_);
            auto second = co_await reader.read(b_);
            co_return std::pair{std::move(first), std::move(second)};
        },
        asio::use_future);
    io_.run();
    EXPECT_TRUE(writer.get());
    auto [first, second] = reader.get();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->payload, R"({"op":"list"})");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->session_id, std::string(255, 's'));
    EXPECT_EQ(second->payload.size(), 1'000'000u);
}

TEST_F(FrameIo, LongIdFailsThatFrameOnlyAndTheStreamGoesOn) {
    const Frame long_id{FrameKind::control, std::string(256, 'i'), "{}"};
    const Frame after{FrameKind::output, "ok", "after"};
    auto refused = run(write_frame(a_, long_id));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "session id too long");
    ASSERT_TRUE(run(write_frame(a_, after)));
    FrameReader reader;
    // The first frame to arrive is the second one written, which shows that the refused write put
    // no bytes on the stream.
    auto next = run(reader.read(b_));
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->session_id, "ok");
    EXPECT_EQ(next->payload, "after");
}

TEST_F(FrameIo, OverCapHeaderIsRefusedBeforeThePayload) {
    // Only the six header bytes are sent, so the reader has to refuse on the length alone; waiting
    // for the payload would hang the test.
    asio::write(a_, asio::buffer(std::string("\x01\x01\x00\x80\x00\x00", 6)));
    FrameReader reader;
    auto r = run(reader.read(b_));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "frame payload 8388609 over cap");
}

// One read takes several frames at once: each is handed out whole and in order, and the caller's cap
// applies to a frame already buffered as much as to one still to come, as a greeting's cap must.
TEST_F(FrameIo, FramesArrivingTogetherComeOutOneByOneUnderEachCallsCap) {
    std::string bytes;
    for (const Frame& f : {Frame{FrameKind::control, "", R"({"op":"hello","version":2})"},
                           Frame{FrameKind::output, "s1", std::string(3000, 'o')},
                           Frame{FrameKind::input, "s2", "typed"}}) {
        bytes += *encode_frame(f);
    }
    // The last frame is split: its end comes with a later write.
    asio::write(a_, asio::buffer(bytes.substr(0, bytes.size() - 2)));
    FrameReader reader;
    auto hello = run(reader.read(b_, 1024));
    ASSERT_TRUE(hello) << hello.error();
    EXPECT_EQ(hello->payload, R"({"op":"hello","version":2})");
    // The 26-byte hello passed under 1024, but the 3000-byte frame behind it does not.
    auto refused = run(reader.read(b_, 1024));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "frame payload 3000 over cap");

    // A new reader and socket pair replay the same bytes. This time the second read passes no cap
    // of its own, and the 3000-byte frame is accepted.
    FrameReader second;
    Socket a(io_), b(io_);
    asio::local::connect_pair(a, b);
    asio::write(a, asio::buffer(bytes.substr(0, bytes.size() - 2)));
    ASSERT_TRUE(run(second.read(b, 1024)));
    auto output = run(second.read(b));
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->kind, FrameKind::output);
    EXPECT_EQ(output->session_id, "s1");
    EXPECT_EQ(output->payload, std::string(3000, 'o'));
    // Supplies the missing "ed", after which the frame can be handed out.
    asio::write(a, asio::buffer(bytes.substr(bytes.size() - 2)));
    auto input = run(second.read(b));
    ASSERT_TRUE(input) << input.error();
    EXPECT_EQ(input->session_id, "s2");
    EXPECT_EQ(input->payload, "typed");
}

TEST_F(FrameIo, StreamEndingInsideAFrameIsAnError) {
    // The first case has 3 of the 6 header bytes, the second a full header that announces 5
    // payload bytes but brings 2. The literal is split before "ab" because a and b are hex digits
    // and would be taken into the escape.
    const std::pair<const char*, std::string> cases[] = {
        {"inside the header", std::string("\x02\x05\x00", 3)},
        {"inside the payload", std::string("\x02\x05\x00\x00\x00\x00"
                                           "ab",
                                           8)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Socket a(io_), b(io_);
        asio::local::connect_pair(a, b);
        asio::write(a, asio::buffer(bytes));
        // Bytes already written can still be read after the close; the end of the stream comes
        // behind them.
        a.close();
        FrameReader reader;
        auto r = run(reader.read(b));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "end of stream");
    }
}

}  // namespace
}  // namespace quorvane::proto
