#include "util/json_dump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvane::util {
namespace {

TEST(JsonDump, FloatsKeepTheNumberText) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {0.00001, "0.00001"},
        {0.0001, "0.0001"},
        {1e-6, "1e-6"},
        {-2.5e-7, "-2.5e-7"},
        {12.5, "12.5"},
        {5.0, "5.0"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {1e200, "1e+200"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_dump(Json(c.value)), c.text);
        // Inside containers too, where a reply's values stand.
        EXPECT_EQ(json_dump(Json{{"a", Json::array({c.value})}}), std::string(R"({"a":[)") + c.text + "]}");
    }
}

TEST(JsonDump, OtherValuesAreCompactInWrittenOrder) {
    Json value = Json::object();
    value["z"] = 1;
    value["a"] = -2;
    value["q\"\n"] = "tab\there\x01";
    value["list"] = Json::array({nullptr, true, Json::object(), Json::array()});
    value["big"] = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(json_dump(value), R"({"z":1,"a":-2,"q\"\n":"tab\there\u0001","list":[null,true,{},[]],"big":18446744073709551615})");
}

TEST(JsonDump, BytesThatAreNotUtf8AreReplacedNotThrownOn) {
    EXPECT_EQ(json_dump(Json{{"k\xff", "a\xc3"}}), "{\"k\xef\xbf\xbd\":\"a\xef\xbf\xbd\"}");
    EXPECT_EQ(json_dump(Json("ä→")), "\"ä→\"");
}

}  // namespace
}  // namespace quorvane::util
