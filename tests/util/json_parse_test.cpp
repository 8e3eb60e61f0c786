// The bounded JSON reading of outside input.
#include <gtest/gtest.h>

#include "util/json_parse.h"
#include "util/json_tree.h"

namespace quorvane::util {
namespace {

std::string nested(std::size_t levels, std::string_view inner = "1") {
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(ParseJson, ReadsValuesAsTheTreeParserDoes) {
    const char* texts[] = {
        R"({"id":1,"cmd":"x","args":{"b":[1,-2,3.5,"s",true,null,{}],"a":[]}})",
        R"( "text" )",
        "\n[1,\n2]\r\n",
        R"({"k":1,"k":2})",
        "18446744073709551615",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto got = parse_json(text);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, Json::parse(text));
        EXPECT_EQ(got->dump(), Json::parse(text).dump());  // member order kept
    }
}

TEST(ParseJson, RefusesNestingPastTheLimitWithWhereItStopped) {
    ASSERT_TRUE(parse_json(nested(max_json_nesting)));
    ASSERT_TRUE(parse_json("{\"a\":" + nested(max_json_nesting - 1) + "}"));
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"one level too many", nested(max_json_nesting + 1), "recursion limit exceeded at line 1 column 129"},
        {"50,000 arrays", nested(50000), "recursion limit exceeded at line 1 column 129"},
        {"objects", "{\"a\":" + nested(max_json_nesting, "{}") + "}", "recursion limit exceeded at line 1 column 133"},
        {"unclosed", std::string(100000, '['), "recursion limit exceeded at line 1 column 129"},
        {"on a later line", "\n  " + nested(200), "recursion limit exceeded at line 2 column 131"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = parse_json(c.text);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
    }
}

TEST(ParseJson, RefusesANulByteWhereverItIs) {
    using namespace std::string_literals;
    // The parser alone stops at a NUL as at the end of its input and answers the value before it.
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"after the value", "{\"id\":1,\"cmd\":\"x\"}\0 trailing garbage"s, "NUL character at line 1 column 19"},
        {"alone after it", "1\0"s, "NUL character at line 1 column 2"},
        {"inside a string", "[\"a\0b\"]"s, "NUL character at line 1 column 4"},
        {"on a later line", "[1,\n\0]"s, "NUL character at line 2 column 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = parse_json(c.text);
        ASSERT_FALSE(got) << got->dump();
        EXPECT_EQ(got.error(), c.error);
    }
    auto escaped = parse_json(R"(["a\u0000b"])");
    ASSERT_TRUE(escaped) << escaped.error();
    EXPECT_EQ((*escaped)[0], "a\0b"s);
}

TEST(ParseJson, SyntaxFaultsGiveTheParsersText) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"",
         "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
         "'[', '{', or a literal"},
        {"not json", "parse error at line 1, column 2: syntax error while parsing value - invalid literal; last read: 'no'"},
        {"{} x",
         "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last read: '{} x'; "
         "expected end of input"},
        {"[1,",
         "parse error at line 1, column 4: syntax error while parsing value - unexpected end of input; expected "
         "'[', '{', or a literal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = parse_json(c.text);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
    }
}

}  // namespace
}  // namespace quorvane::util
