#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "command/command_args.h"

namespace quorvane::app {
namespace {

using command::arg;
using command::decode;
using command::path_arg;

command::Payload json_payload(std::string_view text) { return command::Payload{Json::parse(text)}; }

// One struct per wire type, each with the one argument `v`.
template <class T>
struct One {
    T v;
    static constexpr auto fields() { return std::tuple{arg("v", &One::v)}; }
};
struct OnePath {
    std::string v;
    static constexpr auto fields() { return std::tuple{path_arg("v", &OnePath::v)}; }
};

enum class Kind { string,
                  path,
                  boolean,
                  u16,
                  u32,
                  u64,
                  string_list };

std::expected<void, std::string> decode_one(Kind kind, const command::Payload& payload) {
    auto done = [](const auto& r) -> std::expected<void, std::string> {
        if (!r) return std::unexpected(r.error());
        return {};
    };
    switch (kind) {
        case Kind::string: return done(decode<One<std::string>>("cmd", payload));
        case Kind::path: return done(decode<OnePath>("cmd", payload));
        case Kind::boolean: return done(decode<One<bool>>("cmd", payload));
        case Kind::u16: return done(decode<One<std::uint16_t>>("cmd", payload));
        case Kind::u32: return done(decode<One<std::uint32_t>>("cmd", payload));
        case Kind::u64: return done(decode<One<std::uint64_t>>("cmd", payload));
        case Kind::string_list: return done(decode<One<std::vector<std::string>>>("cmd", payload));
    }
    return std::unexpected(std::string("no such kind"));
}

struct Case {
    const char* name;
    Kind type;
    const char* payload;
    const char* error;  // nullptr: accepted
};

TEST(DecodeArgs, ValueRulesWithTheirExactTexts) {
    const Case cases[] = {
        {"u32 whole", Kind::u32, R"({"v":80})", nullptr},
        {"u32 zero", Kind::u32, R"({"v":0})", nullptr},
        {"u32 negative zero", Kind::u32, R"({"v":-0})", nullptr},
        {"u32 negative", Kind::u32, R"({"v":-1})", "invalid value: integer `-1`, expected u32"},
        {"u32 fraction", Kind::u32, R"({"v":1.5})", "invalid type: floating point `1.5`, expected u32"},
        {"u32 exponent", Kind::u32, R"({"v":1e2})", "invalid type: floating point `100.0`, expected u32"},
        {"u32 short fraction", Kind::u32, R"({"v":0.1})", "invalid type: floating point `0.1`, expected u32"},
        {"u32 decimal point", Kind::u32, R"({"v":80.0})", "invalid type: floating point `80.0`, expected u32"},
        {"u32 as text", Kind::u32, R"({"v":"80"})", "invalid type: string \"80\", expected u32"},
        {"u32 top", Kind::u32, R"({"v":4294967295})", nullptr},
        {"u32 past top", Kind::u32, R"({"v":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {"u16 top", Kind::u16, R"({"v":65535})", nullptr},
        {"u16 past top", Kind::u16, R"({"v":65536})", "invalid value: integer `65536`, expected u16"},
        {"u16 far past", Kind::u16, R"({"v":70000})", "invalid value: integer `70000`, expected u16"},
        {"u64 top", Kind::u64, R"({"v":18446744073709551615})", nullptr},
        {"u64 past top", Kind::u64, R"({"v":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {"u64 null", Kind::u64, R"({"v":null})", "invalid type: null, expected u64"},
        {"string", Kind::string, R"({"v":"x"})", nullptr},
        {"string as number", Kind::string, R"({"v":5})", "invalid type: integer `5`, expected a string"},
        {"string as null", Kind::string, R"({"v":null})", "invalid type: null, expected a string"},
        {"string as list", Kind::string, R"({"v":["x"]})", "invalid type: sequence, expected a string"},
        {"string as object", Kind::string, R"({"v":{}})", "invalid type: map, expected a string"},
        {"path", Kind::path, R"({"v":"/tmp/a b"})", nullptr},
        {"path holding NUL", Kind::path, R"({"v":"a.txt\u0000.bak"})", "a path may not hold a NUL character"},
        {"path ending in NUL", Kind::path, R"({"v":"a.txt\u0000"})", "a path may not hold a NUL character"},
        {"path as number", Kind::path, R"({"v":5})", "invalid type: integer `5`, expected a string"},
        {"string may hold NUL", Kind::string, R"({"v":"a\u0000b"})", nullptr},
        {"bool", Kind::boolean, R"({"v":false})", nullptr},
        {"bool as text", Kind::boolean, R"({"v":"true"})", "invalid type: string \"true\", expected a boolean"},
        {"bool as number", Kind::boolean, R"({"v":1})", "invalid type: integer `1`, expected a boolean"},
        {"list", Kind::string_list, R"({"v":["a","b"]})", nullptr},
        {"empty list", Kind::string_list, R"({"v":[]})", nullptr},
        {"list of numbers", Kind::string_list, R"({"v":["a",2]})", "invalid type: integer `2`, expected a string"},
        {"list as text", Kind::string_list, R"({"v":"a"})", "invalid type: string \"a\", expected a sequence"},
        {"missing", Kind::string, R"({})", "command cmd missing required key v"},
        {"payload an array", Kind::string, R"(["v"])", "command cmd missing required key v"},
        {"payload null", Kind::string, R"(null)", "command cmd missing required key v"},
        {"payload a string", Kind::string, R"("v")", "command cmd missing required key v"},
        {"key case differs", Kind::string, R"({"V":"x"})", "command cmd missing required key v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = decode_one(c.type, json_payload(c.payload));
        if (!c.error) {
            EXPECT_TRUE(r) << r.error();
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), std::string("invalid args `v` for command `cmd`: ") + c.error);
        }
    }
}

struct Several {
    std::uint64_t n;
    std::string s;
    std::vector<std::string> l;
    bool b;
    std::uint16_t port;
    static constexpr auto fields() {
        return std::tuple{arg("n", &Several::n), arg("s", &Several::s), arg("l", &Several::l), arg("b", &Several::b),
                          arg("port", &Several::port)};
    }
};

TEST(DecodeArgs, TakenValuesAreReadBack) {
    auto r = decode<Several>("c", json_payload(R"({"l":["x","y"],"n":7,"s":"t","b":true,"port":65535,"extra":[1,2]})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->n, 7u);
    EXPECT_EQ(r->s, "t");
    EXPECT_EQ(r->l, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(r->b);
    EXPECT_EQ(r->port, 65535);
}

struct Hotkey {
    std::optional<std::string> accel;
    static constexpr auto fields() { return std::tuple{arg("accel", &Hotkey::accel)}; }
};

TEST(DecodeArgs, OptionalArgumentMissingOrNullIsNotGiven) {
    for (const char* payload : {R"({})", R"({"accel":null})", R"(null)"}) {
        SCOPED_TRACE(payload);
        auto r = decode<Hotkey>("set_global_hotkey", json_payload(payload));
        ASSERT_TRUE(r) << r.error();
        EXPECT_FALSE(r->accel);
    }
    auto given = decode<Hotkey>("set_global_hotkey", json_payload(R"({"accel":"Ctrl+Q"})"));
    ASSERT_TRUE(given);
    EXPECT_EQ(given->accel, "Ctrl+Q");
    auto wrong = decode<Hotkey>("set_global_hotkey", json_payload(R"({"accel":3})"));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), "invalid args `accel` for command `set_global_hotkey`: invalid type: integer `3`, expected a string");
}

struct Toggle {
    std::string session_id;
    std::string title;
    static constexpr auto fields() { return std::tuple{arg("sessionId", &Toggle::session_id), arg("title", &Toggle::title)}; }
};
struct Resize {
    std::string session_id;
    std::uint32_t cols;
    std::uint32_t rows;
    static constexpr auto fields() {
        return std::tuple{arg("sessionId", &Resize::session_id), arg("cols", &Resize::cols), arg("rows", &Resize::rows)};
    }
};

TEST(DecodeArgs, FirstFailingArgumentEndsTheRequest) {
    auto r = decode<Toggle>("session_log_toggle", json_payload(R"({"title":5})"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `sessionId` for command `session_log_toggle`: command session_log_toggle missing required key sessionId");

    auto rows = decode<Resize>("ssh_resize", json_payload(R"({"sessionId":"a","cols":80})"));
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error(), "invalid args `rows` for command `ssh_resize`: command ssh_resize missing required key rows");
}

TEST(DecodeArgs, RawBytesPayloadFailsOnTheFirstJsonArgument) {
    command::Payload bytes{Json(nullptr), true};
    auto r = decode<Toggle>("ssh_send", bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `sessionId` for command `ssh_send`: command ssh_send expected a value for key sessionId but "
              "the IPC call used a bytes payload");
    EXPECT_TRUE(decode<command::NoArgs>("load_config", bytes));
}

std::expected<std::pair<int, int>, std::string> read_pair(const Json& v) {
    if (!v.is_array() || v.size() != 2) return std::unexpected(std::string("invalid pair"));
    return std::make_pair(v[0].get<int>(), v[1].get<int>());
}

struct WithPair {
    std::pair<int, int> pair;
    static constexpr auto fields() { return std::tuple{command::record_arg("pair", &WithPair::pair, read_pair, "Pair")}; }
};

TEST(DecodeArgs, RecordsAreReadByTheirOwnReader) {
    auto ok = decode<WithPair>("c", json_payload(R"({"pair":[1,2]})"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->pair, std::make_pair(1, 2));
    auto bad = decode<WithPair>("c", json_payload(R"({"pair":[1]})"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid args `pair` for command `c`: invalid pair");
    EXPECT_EQ(command::arg_specs<WithPair>()[0].record_name, "Pair");
}

}  // namespace
}  // namespace quorvane::app
