// Records read from JSON text, as an import bundle carries them: repeated keys are seen, and
// errors say where (the last character the parser read for the value: one past a number).
#include <gtest/gtest.h>

#include "config/json_text.h"

namespace quorvane::config {
namespace {

// Reads records from JSON text in two steps: parse_json_text turns the text into a node that keeps
// repeated keys and positions, and a read_..._json function turns the node into records. error_of
// runs both steps and returns the error text, marked "parse: " if the first step failed, or a
// fixed phrase if nothing failed. That way a case that wrongly succeeds shows up as a plain text
// mismatch.
template <class Read>
std::string error_of(Read read, std::string_view text) {
    auto node = parse_json_text(text);
    if (!node) return "parse: " + node.error();
    auto r = read(*node);
    return r ? "read without error" : r.error();
}

TEST(JsonText, ReadsRecordsInDocumentOrder) {
    // The second server is in positional form: id, kind, name. Its forward-like counterpart in the
    // first record is [1,"h",2]: local port, remote host, remote port.
    auto node = parse_json_text(R"([{"name":"a","forwards":[[1,"h",2]],"tags":["x"]},["i","local","b"]])");
    ASSERT_TRUE(node) << node.error();
    auto servers = read_server_list_json(*node);
    ASSERT_TRUE(servers) << servers.error();
    ASSERT_EQ(servers->size(), 2u);
    EXPECT_EQ(servers->at(0).forwards, (std::vector<Forward>{{1, "h", 2}}));
    EXPECT_EQ(servers->at(1).kind, "local");

    auto snippets_node = parse_json_text(R"([{"name":"n","body":"b","schedule":{"b":1,"a":2,"b":3}}])");
    ASSERT_TRUE(snippets_node);
    auto snippets = read_snippet_list_json(*snippets_node);
    ASSERT_TRUE(snippets) << snippets.error();
    // A schedule is kept as free JSON, so a repeated key is no error there: the last "b" wins and
    // the keys come out sorted. In a record's own fields a repeated key is refused.
    EXPECT_EQ(snippets->at(0).schedule->dump(), R"({"a":2,"b":3})");
}

TEST(JsonText, Errors) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    const Case server_cases[] = {
        {"repeated name", "[{\"name\":\"a\",\n\"name\":\"a\"}]", "duplicate field `name` at line 2 column 10"},
        {"port too large", R"([{"name":"a","port":65536}])", "invalid value: integer `65536`, expected u16 at line 1 column 26"},
        {"forward too long", R"([{"name":"a","forwards":[[1,"h",2,3]]}])", "trailing characters at line 1 column 36"},
        {"env missing key", R"([{"name":"a","env":[{"value":"v"}]}])", "missing field `key` at line 1 column 33"},
        {"not a list", R"({"name":"a"})", "invalid type: map, expected a sequence at line 1 column 12"},
        {"element null", R"([null])", "invalid type: null, expected struct Server at line 1 column 5"},
    };
    for (const auto& c : server_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(read_server_list_json, c.text), c.error);
    }
    EXPECT_EQ(error_of(read_folder_list_json, R"([{"name":"A","name":"B"}])"), "duplicate field `name` at line 1 column 23");
    EXPECT_EQ(error_of(read_folder_list_json, R"([{}])"), "missing field `name` at line 1 column 3");
    EXPECT_EQ(error_of(read_folder_list_json, R"([["A","B"]])"), "trailing characters at line 1 column 9");
    EXPECT_EQ(error_of(read_string_list_json, R"(["a",1])"), "invalid type: integer `1`, expected a string at line 1 column 7");
}

TEST(JsonText, MalformedOrDeepTextIsRefused) {
    auto trailing = parse_json_text(R"([1,2,])");
    ASSERT_FALSE(trailing);
    // Compares only the start of the message; column 6 is the bracket after the last comma.
    EXPECT_EQ(trailing.error().rfind("parse error at line 1, column 6", 0), 0u) << trailing.error();
    EXPECT_FALSE(parse_json_text(""));
    auto deep = parse_json_text(std::string(200, '[') + std::string(200, ']'));
    ASSERT_FALSE(deep);
    // 128 nested arrays are accepted and the 129th opening bracket is refused, hence column 129.
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 129");
}

}  // namespace
}  // namespace quorvane::config
