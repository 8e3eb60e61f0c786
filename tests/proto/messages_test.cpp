// The JSON of every request and event, and what the strict readers refuse.
#include <gtest/gtest.h>

#include "proto/messages.h"

namespace quorvane::proto {
namespace {

// Checks each request in both directions: the written text must equal the expected text byte for
// byte, and reading that text must give back an equal request. Member order and the absence of
// spaces are therefore part of the contract.
TEST(RequestSerialize, EveryKindInItsFixedMemberOrder) {
    // Fills every optional member. The name with spaces around it and the empty value show that
    // environment pairs are carried as they are, neither trimmed nor dropped.
    request::Open open_full{"r-1", "/bin/sh", "/tmp", 120, 40, "claude", {{"A", "1"}, {" B ", ""}}, "/opt/bin"};
    // An unset optional is written as null, not left out, so Attach{} gives "since":null while
    // Attach{0} gives "since":0; a reader that took 0 for unset would mix the two up. The ack case
    // uses the largest 64-bit value, which a detour through a double would round.
    const std::pair<DaemonRequest, std::string> cases[] = {
        {request::Hello{}, R"({"op":"hello","version":2})"},
        {request::Open{"r-0", {}, {}, 80, 24, {}, {}, {}},
         R"({"op":"open","req":"r-0","shell":null,"cwd":null,"cols":80,"rows":24,"startup":null,"env":[],"pathPrepend":null})"},
        {open_full,
         R"({"op":"open","req":"r-1","shell":"/bin/sh","cwd":"/tmp","cols":120,"rows":40,"startup":"claude","env":[["A","1"],[" B ",""]],"pathPrepend":"/opt/bin"})"},
        {request::Resize{120, 40}, R"({"op":"resize","cols":120,"rows":40})"},
        {request::Ack{18446744073709551615u}, R"({"op":"ack","bytes":18446744073709551615})"},
        {request::Close{}, R"({"op":"close"})"},
        {request::List{}, R"({"op":"list"})"},
        {request::Attach{}, R"({"op":"attach","since":null})"},
        {request::Attach{0}, R"({"op":"attach","since":0})"},
        {request::Detach{}, R"({"op":"detach"})"},
        {request::Shutdown{}, R"({"op":"shutdown"})"},
    };
    for (const auto& [request, json] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(serialize_daemon_request(request), json);
        auto back = read_daemon_request(json);
        // Stops the test here on a failed read, because the next line dereferences the result.
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, request);
    }
    // 13 characters up to and including "hello" and 13 for the rest, so a line end or a space
    // added by the writer would show here.
    EXPECT_EQ(serialize_daemon_request(request::Hello{}).size(), 26u);
}

TEST(RequestSerialize, StringsAreEscapedAndNonAsciiWrittenAsIs) {
    // Holds a quote, a backslash, the five control characters that JSON has short escapes for, and
    // two that it has none for.
    request::Open r{"q", "a\"b\\c", "\b\t\n\f\r\x01\x1f", 1, 1, "한글 ü", {}, {}};
    EXPECT_EQ(serialize_daemon_request(r),
              R"({"op":"open","req":"q","shell":"a\"b\\c","cwd":"\b\t\n\f\r\u0001\u001f","cols":1,"rows":1,"startup":"한글 ü","env":[],"pathPrepend":null})");
}

// The byte 0xff can't occur in UTF-8, and a shell path may still hold it. The writer must give
// JSON that its own reader accepts, at the price of the original byte.
TEST(RequestSerialize, TextThatIsNotUtf8StillGivesReadableJson) {
    request::Open r{"q", std::string("sh\xff"), {}, 1, 1, {}, {}, {}};
    auto back = read_daemon_request(serialize_daemon_request(r));
    ASSERT_TRUE(back) << back.error();
    // The bad byte comes back as U+FFFD, three bytes in UTF-8, so the three-byte path returns as
    // five bytes. This is the one case here where a round trip changes the value.
    EXPECT_EQ(std::get<request::Open>(*back).shell, "sh\xEF\xBF\xBD");
}

TEST(EventSerialize, EveryKindRoundTrips) {
    // Members that may be missing appear both set and unset: a session with and without a folder,
    // an error with and without the request it answers.
    const Event events[] = {
        event::Hello{2, 4242},
        event::Opened{"r", "id-1"},
        event::Closed{"disconnected"},
        event::Sessions{{{"a", 3, true, "/home/u"}, {"b", 0, false, std::nullopt}}},
        event::Attached{10, 20, true},
        event::Error{"no such session", std::nullopt},
        event::Error{"spawn failed", "r"},
        event::InputCut{},
    };
    for (const auto& e : events) {
        const auto json = serialize_daemon_event(e);
        SCOPED_TRACE(json);
        auto back = read_daemon_event(json);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, e);
    }
    // A round trip can't notice a member name that writer and reader both get wrong, so one event
    // is also held to its exact text, with the unset cwd written as null.
    EXPECT_EQ(serialize_daemon_event(event::Sessions{{{"a", 3, true, std::nullopt}}}),
              R"({"event":"sessions","sessions":[{"id":"a","ageSecs":3,"attached":true,"cwd":null}]})");
}

TEST(EventRead, AcceptedForms) {
    const std::pair<const char*, Event> cases[] = {
        {R"({"version":2,"pid":7,"event":"hello"})", event::Hello{2, 7}},
        {R"({"event":"opened","req":"r","id":"s","extra":[1,{"x":null}]})", event::Opened{"r", "s"}},
        {R"({"event":"error","message":"m"})", event::Error{"m", std::nullopt}},
        {R"({"event":"error","message":"m","req":null})", event::Error{"m", std::nullopt}},
        {R"({"event":"sessions","sessions":[]})", event::Sessions{}},
        {R"({"event":"sessions","sessions":[{"id":"a","ageSecs":1,"attached":false}]})",
         event::Sessions{{{"a", 1, false, std::nullopt}}}},
        {R"({"event":"sessions","sessions":[{"id":"a","ageSecs":1,"attached":false,"cwd":null}]})",
         event::Sessions{{{"a", 1, false, std::nullopt}}}},
        {R"({"event":"attached","from":0,"position":18446744073709551615,"lost":false})",
         event::Attached{0, 18446744073709551615u, false}},
        {R"({"event":"hello","version":4294967295,"pid":0})", event::Hello{4294967295u, 0}},
        {R"({"event":"clo\u0073ed","reason":"eof"})", event::Closed{"eof"}},
        {" {\"event\":\"closed\",\"reason\":\"eof\"}\n", event::Closed{"eof"}},
        {"{\"event\":\"closed\",\"reason\":\"eof\"}\r\n\t ", event::Closed{"eof"}},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        auto e = read_daemon_event(json);
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(*e, expected);
    }
}

TEST(EventRead, RefusedForms) {
    // Each input pairs with its full error text, or with nullptr where only the beginning is
    // checked. A number's spelling decides its type: 2.0 and 1e3 are floating point even though
    // they're whole. 4294967296, one above the u32 limit, is an integer out of range and so an
    // invalid value, but 18446744073709551616, one above the u64 limit, is reported as floating
    // point and so as an invalid type.
    const std::pair<const char*, const char*> cases[] = {
        {"", "EOF while parsing a value"},
        {R"({"event":"closed","reason":"eof"}x)", nullptr},
        {R"({"event":"closed","reason":"eof"}{})", nullptr},
        {R"([1])", "invalid type: sequence, expected internally tagged enum Event"},
        {R"("hello")", "invalid type: string \"hello\", expected internally tagged enum Event"},
        {R"({"version":2,"pid":1})", "missing field `event`"},
        {R"({"event":"hello","event":"hello","version":2,"pid":1})", "duplicate field `event`"},
        {R"({"event":"Hello","version":2,"pid":1})",
         "unknown variant `Hello`, expected one of `hello`, `opened`, `closed`, `sessions`, `attached`, `error`, `input_cut`"},
        {R"({"event":5})", "invalid type: integer `5`, expected variant identifier"},
        {R"({"event":"hello","version":2})", "missing field `pid`"},
        {R"({"event":"hello","version":2,"pid":1,"pid":1})", "duplicate field `pid`"},
        {R"({"event":"hello","version":4294967296,"pid":1})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"event":"hello","version":-1,"pid":1})", "invalid value: integer `-1`, expected u32"},
        {R"({"event":"hello","version":2.0,"pid":1})", "invalid type: floating point `2.0`, expected u32"},
        {R"({"event":"hello","version":1e3,"pid":1})", "invalid type: floating point `1e3`, expected u32"},
        {R"({"event":"hello","version":"2","pid":1})", "invalid type: string \"2\", expected u32"},
        {R"({"event":"error"})", "missing field `message`"},
        {R"({"event":"error","message":"m","req":5})", "invalid type: integer `5`, expected a string"},
        {R"({"event":"attached","from":0,"position":0})", "missing field `lost`"},
        {R"({"event":"attached","from":0,"position":0,"lost":0})", "invalid type: integer `0`, expected a boolean"},
        {R"({"event":"attached","from":0,"position":0,"lost":"false"})",
         "invalid type: string \"false\", expected a boolean"},
        {R"({"event":"attached","from":18446744073709551616,"position":0,"lost":true})",
         "invalid type: floating point `18446744073709551616`, expected u64"},
        {R"({"event":"sessions","sessions":{}})", "invalid type: map, expected a sequence"},
        {R"({"event":"sessions","sessions":[{"id":"a","attached":true}]})", "missing field `ageSecs`"},
        {R"({"event":"sessions","sessions":[5]})", "invalid type: integer `5`, expected struct SessionInfo"},
        {R"({"event":"closed","reason":null})", "invalid type: null, expected a string"},
    };
    for (const auto& [json, text] : cases) {
        SCOPED_TRACE(json);
        auto e = read_daemon_event(json);
        ASSERT_FALSE(e);
        // A null text marks the inputs with something after the closing brace; for these the rest
        // of the message is left open.
        if (text) EXPECT_EQ(e.error(), text);
        else EXPECT_TRUE(e.error().starts_with("trailing characters")) << e.error();
    }
}

TEST(EventRead, DeepNestingIsRefusedNotRecursedInto) {
    // The brackets balance and sit in an unknown member, so depth is the only thing to refuse.
    // Skipping such a value must count its levels too: a reader that recursed once per bracket
    // would go 100,000 calls deep.
    std::string deep = R"({"event":"closed","reason":"r","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    auto e = read_daemon_event(deep);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), "nesting deeper than 32");
}

TEST(RequestRead, RefusesWhatTheDaemonCannotAct) {
    // Requests get the same strictness as events: no default for a missing size, no number taken
    // from the string "0", and a repeated tag refused even when both copies agree. An environment
    // entry must be a pair, so ["A"] fails although it's a sequence.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"op":"hello"})", "missing field `version`"},
        {R"({"op":"open","req":"r","cols":80})", "missing field `rows`"},
        {R"({"op":"open","req":"r","cols":80,"rows":24,"env":[["A"]]})",
         "invalid type: sequence, expected a tuple of size 2"},
        {R"({"op":"resize","cols":-1,"rows":2})", "invalid value: integer `-1`, expected u32"},
        {R"({"op":"ack","bytes":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"op":"attach","since":"0"})", "invalid type: string \"0\", expected u64"},
        {R"({"op":"nope"})",
         "unknown variant `nope`, expected one of `hello`, `open`, `resize`, `ack`, `close`, `list`, `attach`, `detach`, `shutdown`"},
        {R"({"op":"close","op":"close"})", "duplicate field `op`"},
    };
    for (const auto& [json, text] : cases) {
        SCOPED_TRACE(json);
        auto r = read_daemon_request(json);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), text);
    }
}

TEST(RequestRead, OpenWithoutOptionalMembersTakesNone) {
    auto r = read_daemon_request(R"({"op":"open","req":"r","cols":80,"rows":24})");
    ASSERT_TRUE(r) << r.error();
    // Leaving the optional members out gives the same request as sending null for them and an
    // empty env, so a sender may use either form. The size has no such default.
    EXPECT_EQ(*r, DaemonRequest(request::Open{"r", {}, {}, 80, 24, {}, {}, {}}));
}

}  // namespace
}  // namespace quorvane::proto
