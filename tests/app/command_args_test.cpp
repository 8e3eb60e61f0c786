#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command/command_args.h"

namespace quorvane::app {
namespace {

command::Payload json_payload(std::string_view text) { return command::Payload{Json::parse(text)}; }

struct Case {
    const char* name;
    command::ArgType type;
    const char* payload;
    const char* error;  // nullptr: accepted
};

TEST(TakeArgs, ValueRulesWithTheirExactTexts) {
    const Case cases[] = {
        {"u32 whole", command::ArgType::u32, R"({"v":80})", nullptr},
        {"u32 zero", command::ArgType::u32, R"({"v":0})", nullptr},
        {"u32 negative zero", command::ArgType::u32, R"({"v":-0})", nullptr},
        {"u32 negative", command::ArgType::u32, R"({"v":-1})", "invalid value: integer `-1`, expected u32"},
        {"u32 fraction", command::ArgType::u32, R"({"v":1.5})", "invalid type: floating point `1.5`, expected u32"},
        {"u32 exponent", command::ArgType::u32, R"({"v":1e2})", "invalid type: floating point `100.0`, expected u32"},
        {"u32 short fraction", command::ArgType::u32, R"({"v":0.1})", "invalid type: floating point `0.1`, expected u32"},
        {"u32 decimal point", command::ArgType::u32, R"({"v":80.0})", "invalid type: floating point `80.0`, expected u32"},
        {"u32 as text", command::ArgType::u32, R"({"v":"80"})", "invalid type: string \"80\", expected u32"},
        {"u32 top", command::ArgType::u32, R"({"v":4294967295})", nullptr},
        {"u32 past top", command::ArgType::u32, R"({"v":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {"u16 top", command::ArgType::u16, R"({"v":65535})", nullptr},
        {"u16 past top", command::ArgType::u16, R"({"v":65536})", "invalid value: integer `65536`, expected u16"},
        {"u16 far past", command::ArgType::u16, R"({"v":70000})", "invalid value: integer `70000`, expected u16"},
        {"u64 top", command::ArgType::u64, R"({"v":18446744073709551615})", nullptr},
        {"u64 past top", command::ArgType::u64, R"({"v":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {"u64 null", command::ArgType::u64, R"({"v":null})", "invalid type: null, expected u64"},
        {"string", command::ArgType::string, R"({"v":"x"})", nullptr},
        {"string as number", command::ArgType::string, R"({"v":5})", "invalid type: integer `5`, expected a string"},
        {"string as null", command::ArgType::string, R"({"v":null})", "invalid type: null, expected a string"},
        {"string as list", command::ArgType::string, R"({"v":["x"]})", "invalid type: sequence, expected a string"},
        {"string as object", command::ArgType::string, R"({"v":{}})", "invalid type: map, expected a string"},
        {"path", command::ArgType::path, R"({"v":"/tmp/a b"})", nullptr},
        {"path holding NUL", command::ArgType::path, R"({"v":"a.txt\u0000.bak"})", "a path may not hold a NUL character"},
        {"path ending in NUL", command::ArgType::path, R"({"v":"a.txt\u0000"})", "a path may not hold a NUL character"},
        {"path as number", command::ArgType::path, R"({"v":5})", "invalid type: integer `5`, expected a string"},
        {"string may hold NUL", command::ArgType::string, R"({"v":"a\u0000b"})", nullptr},
        {"bool", command::ArgType::boolean, R"({"v":false})", nullptr},
        {"bool as text", command::ArgType::boolean, R"({"v":"true"})", "invalid type: string \"true\", expected a boolean"},
        {"bool as number", command::ArgType::boolean, R"({"v":1})", "invalid type: integer `1`, expected a boolean"},
        {"list", command::ArgType::string_list, R"({"v":["a","b"]})", nullptr},
        {"empty list", command::ArgType::string_list, R"({"v":[]})", nullptr},
        {"list of numbers", command::ArgType::string_list, R"({"v":["a",2]})", "invalid type: integer `2`, expected a string"},
        {"list as text", command::ArgType::string_list, R"({"v":"a"})", "invalid type: string \"a\", expected a sequence"},
        {"missing", command::ArgType::string, R"({})", "command cmd missing required key v"},
        {"payload an array", command::ArgType::string, R"(["v"])", "command cmd missing required key v"},
        {"payload null", command::ArgType::string, R"(null)", "command cmd missing required key v"},
        {"payload a string", command::ArgType::string, R"("v")", "command cmd missing required key v"},
        {"key case differs", command::ArgType::string, R"({"V":"x"})", "command cmd missing required key v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = command::take_args("cmd", {{"v", c.type}}, json_payload(c.payload));
        if (!c.error) {
            EXPECT_TRUE(r) << r.error();
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), std::string("invalid args `v` for command `cmd`: ") + c.error);
        }
    }
}

TEST(TakeArgs, TakenValuesAreReadBack) {
    auto r = command::take_args("c", {{"n", command::ArgType::u64}, {"s", command::ArgType::string}, {"l", command::ArgType::string_list}, {"b", command::ArgType::boolean}},
                       json_payload(R"({"l":["x","y"],"n":7,"s":"t","b":true,"extra":[1,2]})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->get<std::uint64_t>("n"), 7u);
    EXPECT_EQ(r->get<std::string>("s"), "t");
    EXPECT_EQ(r->get<std::vector<std::string>>("l"), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(r->get<bool>("b"));
}

TEST(TakeArgs, OptionalArgumentMissingOrNullIsNotGiven) {
    const std::vector<command::ArgSpec> specs = {{"accel", command::ArgType::string, command::Presence::optional}};
    for (const char* payload : {R"({})", R"({"accel":null})", R"(null)"}) {
        SCOPED_TRACE(payload);
        auto r = command::take_args("set_global_hotkey", specs, json_payload(payload));
        ASSERT_TRUE(r) << r.error();
        EXPECT_FALSE(r->get_optional<std::string>("accel"));
    }
    auto given = command::take_args("set_global_hotkey", specs, json_payload(R"({"accel":"Ctrl+Q"})"));
    ASSERT_TRUE(given);
    EXPECT_EQ(given->get_optional<std::string>("accel"), "Ctrl+Q");
    auto wrong = command::take_args("set_global_hotkey", specs, json_payload(R"({"accel":3})"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "invalid args `accel` for command `set_global_hotkey`: invalid type: integer `3`, expected a string");
}

TEST(TakeArgs, FirstFailingArgumentEndsTheRequest) {
    const std::vector<command::ArgSpec> specs = {{"sessionId", command::ArgType::string}, {"title", command::ArgType::string}};
    auto r = command::take_args("session_log_toggle", specs, json_payload(R"({"title":5})"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `sessionId` for command `session_log_toggle`: command session_log_toggle missing required key sessionId");

    auto rows = command::take_args("ssh_resize", {{"sessionId", command::ArgType::string}, {"cols", command::ArgType::u32}, {"rows", command::ArgType::u32}},
                          json_payload(R"({"sessionId":"a","cols":80})"));
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error(), "invalid args `rows` for command `ssh_resize`: command ssh_resize missing required key rows");
}

TEST(TakeArgs, RawBytesPayloadFailsOnTheFirstJsonArgument) {
    command::Payload bytes{Json(nullptr), true};
    auto r = command::take_args("ssh_send", {{"sessionId", command::ArgType::string}, {"b64", command::ArgType::string}}, bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `sessionId` for command `ssh_send`: command ssh_send expected a value for key sessionId but "
              "the IPC call used a bytes payload");
    EXPECT_TRUE(command::take_args("load_config", {}, bytes));
}

std::expected<std::any, std::string> read_pair(const Json& v) {
    if (!v.is_array() || v.size() != 2) return std::unexpected(std::string("invalid pair"));
    return std::any(std::make_pair(v[0].get<int>(), v[1].get<int>()));
}

TEST(TakeArgs, RecordsAreReadByTheirOwnReader) {
    const std::vector<command::ArgSpec> specs = {{"pair", command::ArgType::record, command::Presence::required, read_pair, "Pair"}};
    auto ok = command::take_args("c", specs, json_payload(R"({"pair":[1,2]})"));
    ASSERT_TRUE(ok);
    EXPECT_EQ((ok->get<std::pair<int, int>>("pair")), std::make_pair(1, 2));
    auto bad = command::take_args("c", specs, json_payload(R"({"pair":[1]})"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid args `pair` for command `c`: invalid pair");
}

}  // namespace
}  // namespace quorvane::app
