// The page's text for a path: valid UTF-8 for JSON, and the same bytes again when it comes back.
#include <gtest/gtest.h>

#include <string>

#include "util/page_path.h"
#include "util/utf8.h"

namespace quorvane::util {
namespace {

using namespace std::string_literals;

TEST(PagePath, EveryPathComesBackWithItsOwnBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"ascii", "/srv/a b.txt", "/srv/a b.txt"},
        {"valid UTF-8 stays as it is", "/caf\xc3\xa9/\xf0\x9f\x98\x80", "/caf\xc3\xa9/\xf0\x9f\x98\x80"},
        {"a Latin-1 byte", "/tmp/caf\xe9.txt", "/tmp/caf\0e9.txt"s},
        {"two bytes that lead nothing", "\xff\xfe", "\0ff\0fe"s},
        {"a truncated sequence, byte by byte", "a\xe2\x82/b",
         "a\0e2\0"
         "82/b"s},
        {"a lone continuation", "\x80",
         "\0"
         "80"s},
        {"an overlong slash is no slash", "\xc0\xaf", "\0c0\0af"s},
        {"a surrogate", "\xed\xa0\x80",
         "\0ed\0a0\0"
         "80"s},
        {"a NUL from a server", "a\0b"s,
         "a\0"
         "00b"s},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = page_path_text(c.bytes);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(is_valid_utf8(text));
        auto back = path_from_page(text);
        if (c.bytes.find('\0') != std::string::npos) {
            ASSERT_FALSE(back);
            EXPECT_EQ(back.error(), "a path may not hold a NUL character");
        } else {
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(*back, c.bytes);
        }
    }
}

// The page joins a folder's text, "/" and a name's text: that is the text of the joined path.
TEST(PagePath, TheTextOfAJoinedPathIsTheJoinedTexts) {
    const std::string folder = "/d\xe2\x82", name = "\x82x\xe9";
    EXPECT_EQ(page_path_text(folder + "/" + name), page_path_text(folder) + "/" + page_path_text(name));
}

TEST(PagePath, ANulThatEscapesNoHighByteIsRefused) {
    const std::string cases[] = {"a\0"s, "a\0e"s, "a\0zz"s, "a\0E9"s,
                                 "a\0"
                                 "2f"s,
                                 "a\0"
                                 "00"s,
                                 "a\0"
                                 "7f"s};
    for (const auto& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        auto back = path_from_page(text);
        ASSERT_FALSE(back);
        EXPECT_EQ(back.error(), "a path may not hold a NUL character");
    }
}

}  // namespace
}  // namespace quorvane::util
