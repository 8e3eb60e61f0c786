// The command-line frame decoder, run as the real program.
#include <gtest/gtest.h>

#include "proto/frame.h"
#include "proto/messages.h"
#include "support/build_paths.h"
#include "support/run_program.h"

namespace quorvane::test {
namespace {

// Runs the frame decoder program on raw byte streams and compares exit code and printed text: 0
// when the stream ends on a frame boundary, 1 for an over-cap header or a cut frame. The length
// field is read low byte first, so 01 00 80 00 is 0x800001 = 8388609.
TEST(FrameDecodeTool, OverCapHeaderIsNamed) {
    auto r = run_program({build::frame_decode_tool()}, std::string("\x01\x01\x00\x80\x00\x00", 6));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "frame payload 8388609 over cap\n");
}

TEST(FrameDecodeTool, PrintsEachFrameAndAShortEnding) {
    const std::string hello = proto::serialize_daemon_request(proto::request::Hello{});
    std::string stream = *proto::encode_frame({proto::FrameKind::control, "", hello}) +
                         *proto::encode_frame({proto::FrameKind::output, "s1", "hi"});
    auto whole = run_program({build::frame_decode_tool()}, stream);
    EXPECT_EQ(whole.exit_code, 0);
    // The 26 is the size of the serialized hello, so it changes with that message.
    EXPECT_EQ(whole.out, "frame control (1) id \"\" payload 26 bytes request " + hello +
                             "\nframe output (2) id \"s1\" payload 2 bytes\n");

    // The second frame takes 6 + 2 + 2 = 10 bytes; without its last one, 9 are left.
    auto cut = run_program({build::frame_decode_tool()}, stream.substr(0, stream.size() - 1));
    EXPECT_EQ(cut.exit_code, 1);
    EXPECT_EQ(split_lines(cut.out).back(), "stream ends inside a frame (9 bytes left)");
}

}  // namespace
}  // namespace quorvane::test
