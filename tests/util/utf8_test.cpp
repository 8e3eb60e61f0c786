#include <gtest/gtest.h>

#include "util/utf8.h"

namespace quorvane::util {
namespace {

TEST(Utf8, ValidationAndLossyDecoding) {
    struct Case {
        const char* name;
        std::string_view bytes;
        bool valid;
        std::string_view lossy;
    };
    const std::string_view fffd = "\xef\xbf\xbd";
    const Case cases[] = {
        {"ascii", "abc", true, "abc"},
        {"hangul", "\xed\x95\x9c", true, "\xed\x95\x9c"},
        {"emoji", "\xf0\x9f\x98\x80", true, "\xf0\x9f\x98\x80"},
        {"lone continuation",
         "a\x80"
         "b",
         false,
         "a\xef\xbf\xbd"
         "b"},
        {"overlong slash", "\xc0\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd"},
        {"surrogate", "\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"truncated at end", "ab\xe2\x82", false, "ab\xef\xbf\xbd"},
        {"truncated then ascii", "\xe2\x82z", false, "\xef\xbf\xbdz"},
        {"embedded nul", std::string_view("a\0b", 3), true, std::string_view("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
        EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes)));
    }
    (void)fffd;
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {" \t\n\r\v\fx y\t", "x y"},
        {"\xc2\x85"
         "x"
         "\xe2\x80\xa8",
         "x"},                               // NEL, LINE SEPARATOR
        {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},  // zero-width space is not White_Space
        {"\xe3\x80\x80\xe3\x80\x80", ""},    // ideographic spaces only
        {"x\xff ", "x\xff"},                 // a bad byte stops trimming, never crashes
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space(c.in), c.out);
    }
}

}  // namespace
}  // namespace quorvane::util
