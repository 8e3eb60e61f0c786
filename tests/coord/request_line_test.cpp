// What the agent socket makes of the bytes one client sends.
#include <gtest/gtest.h>

#include "coord/coord_json.h"
#include "coord/request_line.h"

namespace quorvane::coord {
namespace {

using namespace std::string_literals;

// The tests feed raw client bytes to read_request_line, which sorts them into three kinds: a
// request carrying the parsed value, an invalid line whose value is already the error reply, and
// bytes that get no reply. RequestLineBuffer stands before it, gathering pieces until a line end
// or the size cap, and its bytes() go to the same reader. On the way out, reply_line turns a value
// into one line of text, and json_get_str picks string members out of a value.
TEST(RequestLine, FaultsAnswerWithTheInvalidJsonReply) {
    const struct {
        const char* name;
        // Held as std::string, not a C string, so that the rows with an embedded NUL keep the
        // bytes after it.
        std::string line;
        const char* reply;
    } cases[] = {
        {"empty line", "\n", R"({"error":"invalid JSON: EOF while parsing a value at line 1 column 0","ok":false})"},
        {"CR LF alone", "\r\n", R"({"error":"invalid JSON: EOF while parsing a value at line 1 column 0","ok":false})"},
        {"second value", "{\"op\":\"ping\"} {}\n", R"({"error":"invalid JSON: trailing characters at line 1 column 15","ok":false})"},
        {"cut object", "{\"op\":\"ping\"", R"({"error":"invalid JSON: EOF while parsing an object at line 1 column 12","ok":false})"},
        {"cut string", "{\"op\":\"pi", R"({"error":"invalid JSON: EOF while parsing a string at line 1 column 9","ok":false})"},
        {"no colon", "{\"op\" 1}", R"({"error":"invalid JSON: expected `:` at line 1 column 8","ok":false})"},
        {"bare word", "hello", R"({"error":"invalid JSON: expected value at line 1 column 1","ok":false})"},
        {"bad literal", "tru", R"({"error":"invalid JSON: expected ident at line 1 column 3","ok":false})"},
        {"number key", "{1:2}", R"({"error":"invalid JSON: key must be a string at line 1 column 3","ok":false})"},
        {"list gap", "[1 2]", R"({"error":"invalid JSON: expected `,` or `]` at line 1 column 5","ok":false})"},
        {"129 levels", std::string(129, '[') + std::string(129, ']'),
         R"({"error":"invalid JSON: recursion limit exceeded at line 1 column 129","ok":false})"},
        // The JSON readers stop at a NUL as at the end: what follows must not pass unseen.
        {"NUL after the value", "{\"op\":\"ping\"}\0garbage\n"s,
         R"({"error":"invalid JSON: trailing characters at line 1 column 14","ok":false})"},
        {"NUL alone after the value", "\"é\" \0"s, R"({"error":"invalid JSON: trailing characters at line 1 column 5","ok":false})"},
        {"NUL inside a string", "{\"op\":\"pi\0ng\"}\n"s,
         R"({"error":"invalid JSON: EOF while parsing a string at line 1 column 9","ok":false})"},
    };
    // A column counts a character, not a byte: in the row with é the quote is 1, é is 2, the
    // closing quote 3, the space 4 and the NUL 5, though é fills two bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestLine got = read_request_line(c.line);
        ASSERT_EQ(got.kind, RequestLine::Kind::invalid);
        EXPECT_EQ(reply_line(got.value), std::string(c.reply) + "\n");
    }
}

TEST(RequestLine, ValuesPassAsReadWhateverTheirKind) {
    const struct {
        const char* line;
        Json want;
    } cases[] = {
        {"{\"op\":\"ping\",\"from\":\"s1\"}\n", Json{{"op", "ping"}, {"from", "s1"}}},
        {"{\"op\":\"ping\"}\r\n", Json{{"op", "ping"}}},
        {" [1,2] ", Json::array({1, 2})},
        {"\"text\"", Json("text")},
        {"{\"op\":\"ping\"}", Json{{"op", "ping"}}},  // ended by the client closing, no LF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RequestLine got = read_request_line(c.line);
        ASSERT_EQ(got.kind, RequestLine::Kind::request);
        EXPECT_EQ(got.value, c.want);
    }
    // The deepest nesting accepted; the table of faults has one level more refused at its 129th
    // bracket.
    ASSERT_EQ(read_request_line(std::string(128, '[') + std::string(128, ']')).kind, RequestLine::Kind::request);
}

TEST(RequestLine, NothingOrBytesThatAreNotUtf8GetNoReply) {
    // Wholly empty input differs from a lone LF, which is answered as a fault. The last text is
    // also an unclosed string, but the broken character decides, so no JSON error is sent.
    for (std::string line : {std::string(), std::string("{\"op\":\"\xff\"}\n"), std::string("\"\xc3")}) {
        EXPECT_EQ(read_request_line(line).kind, RequestLine::Kind::no_reply);
    }
}

TEST(RequestLineBuffer, StopsAtTheFirstLineEnd) {
    RequestLineBuffer buffer;
    EXPECT_FALSE(buffer.add("{\"op\":"));
    EXPECT_TRUE(buffer.add("\"ping\"}\n{\"op\":\"list\"}\n"));
    // Once add has returned true, later pieces change nothing and the answer stays true. The
    // second request in the piece before is dropped too.
    EXPECT_TRUE(buffer.add("more"));
    EXPECT_EQ(buffer.bytes(), "{\"op\":\"ping\"}\n");
}

TEST(RequestLineBuffer, ReadsNoMoreThanTheCap) {
    RequestLineBuffer buffer;
    std::string text = "{\"text\":\"" + std::string(70000, 'a') + "\"}\n";
    // One byte short of the cap and without a line end, the buffer still asks for more.
    EXPECT_FALSE(buffer.add(std::string_view(text).substr(0, max_request_bytes - 1)));
    EXPECT_TRUE(buffer.add(std::string_view(text).substr(max_request_bytes - 1)));
    ASSERT_EQ(buffer.bytes().size(), max_request_bytes);
    // Cut inside the string, the request is refused where the cut fell.
    RequestLine got = read_request_line(buffer.bytes());
    ASSERT_EQ(got.kind, RequestLine::Kind::invalid);
    EXPECT_EQ(json_get_str(got.value, "error"), "invalid JSON: EOF while parsing a string at line 1 column 65536");
}

TEST(RequestLineBuffer, ACutInsideACharacterGetsNoReply) {
    RequestLineBuffer buffer;
    // The quote and the letters fill all but one byte of the cap, so only the first of the two
    // bytes of é fits.
    std::string text = "\"" + std::string(max_request_bytes - 2, 'a') + "\xc3\xa9\"";
    EXPECT_TRUE(buffer.add(text));
    EXPECT_EQ(read_request_line(buffer.bytes()).kind, RequestLine::Kind::no_reply);
}

TEST(ReplyLine, KeysStandInByteOrderAtEveryDepth) {
    // Upper case sorts before lower case in byte order, so Z comes ahead of ok.
    Json reply = Json{{"ok", true}, {"servers", Json::array({Json{{"name", "a"}, {"kind", "local"}, {"cwd", ""}}})}, {"Z", 1}};
    EXPECT_EQ(reply_line(reply), R"({"Z":1,"ok":true,"servers":[{"cwd":"","kind":"local","name":"a"}]})"
                                 "\n");
    // A value that cannot be written as UTF-8 still yields a complete reply line.
    EXPECT_EQ(reply_line(Json("\xff")), "{\"ok\":false}\n");
}

TEST(JsonGetStr, OnlyAStringMemberOfAnObjectCounts) {
    Json request = Json{{"s", "x"}, {"n", 1}, {"z", nullptr}, {"o", Json::object()}};
    EXPECT_EQ(json_get_str(request, "s"), "x");
    // A caller cannot tell a missing member, or one of another type, from an empty string.
    for (const char* key : {"n", "z", "o", "missing", "S"}) EXPECT_EQ(json_get_str(request, key), "") << key;
    EXPECT_EQ(json_get_str(Json::array({"s"}), "s"), "");
}

}  // namespace
}  // namespace quorvane::coord
