/*
 * Turns a chunk of raw terminal output into plain text: colours, titles and other control
 * sequences are dropped, while moves to the right become spaces so that words don't run together.
 * The result is appended to the caller's string. Nothing is remembered between calls, neither an
 * unfinished sequence nor the column.
 */
#include <gtest/gtest.h>

#include "session/clean_output_text.h"

namespace quorvane::test {
namespace {

std::string clean(std::string_view chunk) {
    std::string out;
    session::clean_output_text(chunk, out);
    return out;
}

TEST(CleanOutputText, Cases) {
    struct Case {
        const char* name;
        std::string_view chunk;
        std::string want;
    };
    // Columns count from 1: after "ab" the cursor is in column 3, so a move to column 5 adds two
    // spaces, and one to column 2 adds none, as written text isn't taken back. Some literals are
    // split because a hex escape would swallow a following b or 7, and the one holding a zero byte
    // gives its length, 6, as it would otherwise end there.
    const Case cases[] = {
        {"colours and a line end", "\x1b[31mhi\x1b[0m\r\n", "hi\n"},
        {"cursor forward", "ab\x1b[5Cc", "ab     c"},
        {"cursor forward without a count", "\x1b[C", " "},
        {"cursor forward by zero is one", "\x1b[0C", " "},
        {"column behind the cursor", "abc\x1b[2G", "abc"},
        {"column ahead of the cursor", "ab\x1b[5G|", "ab  |"},
        {"column by backtick", "\x1b[3`x", "  x"},
        {"position takes the column", "\x1b[10;20H", std::string(19, ' ')},
        {"position without a column", "\x1b[10H", ""},
        {"position by f", "\x1b[;3fx", "  x"},
        {"long moves are capped", "\x1b[99999C", std::string(4096, ' ')},
        {"moves past 64 bits are no number", "\x1b[99999999999999999999Cx", " x"},
        {"a plus sign is allowed", "\x1b[+3C", "   "},
        {"two plus signs are not", "\x1b[++3C", " "},
        {"white space around the number", "\x1b[ 2 C", "  "},
        {"column counts characters, not bytes", "\xed\x95\x9c\x1b[3G|", "\xed\x95\x9c |"},
        {"a tab is one column", "\t\x1b[3G|", "\t |"},
        {"a line feed starts the column again", "abc\n\x1b[3G|", "abc\n  |"},
        {"other CSI sequences go", "a\x1b[?25lb\x1b[2Jc", "abc"},
        {"OSC ended by BEL", "\x1b]0;t\x07x", "x"},
        {"OSC ended by ST", "\x1b]0;t\x1b\\x", "x"},
        {"ESC inside an OSC",
         "\x1b]0;a\x1b"
         "b\x07x",
         "x"},
        {"unterminated OSC drops the rest", "a\x1b]0;title", "a"},
        {"unterminated CSI drops the rest", "a\x1b[12;", "a"},
        {"ESC at the end", "ab\x1b", "ab"},
        {"ESC with another byte",
         "a\x1b=b\x1b"
         "7c",
         "abc"},
        {"only the byte after ESC goes", "a\x1b(Bb", "aBb"},
        {"control bytes go", std::string_view("a\r\b\x07\x00z", 6), "az"},
        {"DEL and high bytes stay", "\x7f\xff", "\x7f\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clean(c.chunk), c.want);
    }
}

TEST(CleanOutputText, ChunksAreCleanedOnTheirOwn) {
    // The tail of a sequence cut at a chunk's end reads as text in the next chunk.
    EXPECT_EQ(clean("ab\x1b"), "ab");
    // Without its ESC the rest is ordinary text, so nothing is removed.
    EXPECT_EQ(clean("[31mc"), "[31mc");
    // The column starts at 0 in every chunk.
    EXPECT_EQ(clean("\x1b[3G|"), "  |");
}

TEST(CleanOutputText, AppendsToWhatIsThere) {
    std::string out = "kept ";
    // Text already in the string must survive, so a caller can collect several chunks in one
    // string.
    session::clean_output_text("new", out);
    EXPECT_EQ(out, "kept new");
}

}  // namespace
}  // namespace quorvane::test
