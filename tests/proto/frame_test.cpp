// The frame layout and the incremental decoder, byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "proto/frame.h"

namespace quorvane::proto {
namespace {

// Pins the frame layout and the decoder's behaviour without any socket. The encoder is compared
// with headers assembled here by hand, and the decoder is fed through feed, or through prepare and
// commit, then asked with next until it has no whole frame left. next has three outcomes: an
// error, success with an empty optional when more bytes are needed, or a frame, which is why
// results are dereferenced twice. Building the header separately also allows lengths and ids for
// which no matching payload follows.
std::string header(unsigned char kind, std::uint32_t length, unsigned char id_length) {
    std::string h;
    h.push_back(static_cast<char>(kind));
    // Low byte first: a length of 300, 0x12C, becomes 2C 01 00 00.
    for (int s = 0; s < 32; s += 8) h.push_back(static_cast<char>((length >> s) & 0xff));
    h.push_back(static_cast<char>(id_length));
    return h;
}

TEST(FrameEncode, LayoutIsKindLengthIdLengthIdPayload) {
    auto bytes = encode_frame({FrameKind::output, "ab", "xyz"});
    ASSERT_TRUE(bytes);
    // Kind 2, payload length 3 and id length 2 make the six header bytes; the id comes before the
    // payload, 11 bytes in total.
    EXPECT_EQ(*bytes, header(2, 3, 2) + "ab" + "xyz");
}

TEST(FrameEncode, EmptyFrameIsSixBytes) {
    auto bytes = encode_frame({FrameKind::control, "", ""});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, std::string("\x01\0\0\0\0\0", 6));
}

TEST(FrameEncode, IdOf255BytesIsWrittenAnd256Refused) {
    EXPECT_TRUE(encode_frame({FrameKind::input, std::string(255, 'a'), "x"}));
    auto refused = encode_frame({FrameKind::input, std::string(256, 'a'), "x"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "session id too long");
}

TEST(FrameEncode, OtherKindByteIsKept) {
    auto bytes = encode_frame({static_cast<FrameKind>(200), "", ""});
    ASSERT_TRUE(bytes);
    // Where char is signed, the byte 200 would compare as -56 without the cast.
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[0]), 200);
}

TEST(FrameDecode, WholeFramesOutOfOneByteAtATime) {
    const std::string stream = *encode_frame({FrameKind::control, "", "{}"}) +
                               *encode_frame({FrameKind::output, "s1", std::string(300, 'o')}) +
                               *encode_frame({FrameKind::control, "", ""});
    FrameDecoder d;
    std::vector<Frame> frames;
    for (char c : stream) {
        d.feed(std::string_view(&c, 1));
        // Drained after each byte, since any byte may complete a frame. The last frame is a bare
        // header, complete with its sixth byte.
        for (;;) {
            auto next = d.next();
            ASSERT_TRUE(next) << next.error();
            if (!*next) break;
            frames.push_back(**next);
        }
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].payload, "{}");
    EXPECT_EQ(frames[1].session_id, "s1");
    EXPECT_EQ(frames[1].payload.size(), 300u);
    EXPECT_TRUE(frames[2].payload.empty());
    EXPECT_EQ(d.pending_bytes(), 0u);
}

TEST(FrameDecode, PayloadAtCapIsAcceptedAndOneOverIsRefusedFromTheHeader) {
    FrameDecoder at_cap;
    // With the header alone, next succeeds but holds no frame: a length exactly at the cap is
    // legal and the decoder waits for the payload.
    at_cap.feed(header(3, FRAME_PAYLOAD_CAP, 0));
    auto waiting = at_cap.next();
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(*waiting);
    at_cap.feed(std::string(FRAME_PAYLOAD_CAP, 'p'));
    auto whole = at_cap.next();
    ASSERT_TRUE(whole && *whole);
    EXPECT_EQ((*whole)->payload.size(), FRAME_PAYLOAD_CAP);

    FrameDecoder over;
    over.feed(header(1, FRAME_PAYLOAD_CAP + 1, 0));  // no payload byte follows
    auto refused = over.next();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "frame payload 8388609 over cap");
}

// Read straight into the buffer, as the socket reader does: a large frame takes its memory only
// while it is being cut out, not for the rest of the stream, and a short read keeps only its bytes.
TEST(FrameDecode, PreparedReadsKeepWhatArrivedAndALargeFrameIsNotHeldAfterwards) {
    const std::string large = *encode_frame({FrameKind::input, "s", std::string(FRAME_PAYLOAD_CAP, 'p')});
    const std::string small = *encode_frame({FrameKind::control, "", "{}"});
    const std::string stream = large + small;
    FrameDecoder d;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at < stream.size();) {
        // Each turn asks for room again, fills part of it and commits just the bytes copied; the
        // uncommitted rest must not show up in the stream.
        auto room = d.prepare(65536);
        // Half of what was asked for, as a read that finds less waiting returns.
        const std::size_t n = std::min(room.size() / 2, stream.size() - at);
        std::copy_n(stream.data() + at, n, room.data());
        d.commit(n);
        at += n;
        for (;;) {
            auto next = d.next();
            ASSERT_TRUE(next) << next.error();
            if (!*next) break;
            frames.push_back(std::move(**next));
        }
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, std::string(FRAME_PAYLOAD_CAP, 'p'));
    EXPECT_EQ(frames[1].payload, "{}");
    EXPECT_EQ(d.pending_bytes(), 0u);
    // One more small frame goes in after the large one, whose 6 + 1 + 8388608 bytes have been cut
    // out; what the decoder still holds must then be at most 1 MiB.
    d.feed(small);
    EXPECT_LE(d.held_bytes(), 1'048'576u);
}

TEST(FrameDecode, OtherKindsAndInputAreConsumedExactly) {
    for (unsigned char kind : {0, 3, 4, 255}) {
        SCOPED_TRACE(int(kind));
        FrameDecoder d;
        // The kind has no say in the framing: 6 + 1 + 2 = 9 bytes must be consumed, or the frame
        // behind would be read from the wrong offset.
        d.feed(header(kind, 2, 1) + "i" + "pp" + *encode_frame({FrameKind::control, "", "next"}));
        auto first = d.next();
        ASSERT_TRUE(first && *first);
        EXPECT_EQ(static_cast<unsigned char>((*first)->kind), kind);
        auto second = d.next();
        ASSERT_TRUE(second && *second);
        EXPECT_EQ((*second)->payload, "next");
    }
}

TEST(FrameDecode, InvalidUtf8IdBecomesReplacementCharacters) {
    FrameDecoder d;
    // The id length counts the 3 bytes on the wire, while the decoded id has 5, because FF turns
    // into the three bytes EF BF BD. The literal is split because b is a hex digit and would join
    // the escape.
    d.feed(header(2, 0, 3) +
           "a\xff"
           "b");
    auto f = d.next();
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->session_id,
              "a\xEF\xBF\xBD"
              "b");
}

// Found by fuzzing: each bad byte of a read id becomes three, so echoing the id back can exceed
// 255 bytes. Writing it must fail for that frame only.
TEST(FrameDecode, ReplacedIdCanOutgrowTheFieldAndOnlyItsWriteFails) {
    FrameDecoder d;
    // F5 cannot occur in UTF-8, so each of the 255 bytes is replaced: 255 * 3 = 765.
    d.feed(header(2, 0, 255) + std::string(255, '\xf5'));
    auto f = d.next();
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->session_id.size(), 765u);
    auto echoed = encode_frame(**f);
    ASSERT_FALSE(echoed);
    EXPECT_EQ(echoed.error(), "session id too long");
}

TEST(FrameDecode, StreamCutShortGivesNoPartialFrame) {
    FrameDecoder d;
    // Ends inside the length field, with the kind and two of its four bytes.
    d.feed(header(2, 10, 0).substr(0, 3));
    auto a = d.next();
    ASSERT_TRUE(a);
    EXPECT_FALSE(*a);
    d.feed(header(2, 10, 0).substr(3) + "12345");
    auto b = d.next();
    ASSERT_TRUE(b);
    EXPECT_FALSE(*b);
    // The header stays buffered until the frame is whole, so 6 header bytes and 5 of the 10
    // payload bytes are pending.
    EXPECT_EQ(d.pending_bytes(), 11u);
}

TEST(InputFrames, DataUpToTheCapIsOneFrameAndLargerIsSplitInOrder) {
    // Data is split only above the cap, but the pieces are then held to input_chunk_bytes and not
    // to the cap, so five bytes more give nine frames instead of two.
    EXPECT_EQ(input_frames("s", std::string(FRAME_PAYLOAD_CAP, 'x')).size(), 1u);

    std::string big(FRAME_PAYLOAD_CAP + 5, '\0');
    // Steps of 7 run through all 256 byte values, so the data includes NULs and bytes that are not
    // valid UTF-8, and these must come through unchanged.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    auto frames = input_frames("s", big);
    ASSERT_EQ(frames.size(), 9u);
    std::string joined;
    for (const auto& f : frames) {
        EXPECT_EQ(f.kind, FrameKind::input);
        EXPECT_EQ(f.session_id, "s");
        EXPECT_LE(f.payload.size(), input_chunk_bytes);
        joined += f.payload;
    }
    EXPECT_EQ(joined, big);
}

}  // namespace
}  // namespace quorvane::proto
