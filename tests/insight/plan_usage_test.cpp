/*
 * Checks how the answer about a plan's usage becomes compact JSON with a session and a weekly
 * window, first on the window parser alone, then through a whole fetch. The fixture holds a
 * temporary home and a local HTTPS server; a test writes credentials, sets the server's answer,
 * fetches, and compares the JSON or the error text. Credentials and answer have to be in place
 * before the fetch they serve, since without a usable token no request goes out.
 */
#include "insight/plan_usage.h"

#include <gtest/gtest.h>

#include "support/agent_home.h"
#include "support/https_receiver.h"
#include "support/temp_home.h"

namespace quorvane::insight {
namespace {

using namespace std::chrono_literals;

// Runs one window through parsing and writing, so that a rejected window shows up as the text
// "null".
std::string window_text(const char* member_json) {
    Json value = Json::parse(member_json);
    Json out = Json::object();
    write_limit_window(out, "w", parse_limit_window(&value));
    return out["w"].dump();
}

TEST(ParseLimitWindow, ShareAndResetForms) {
    struct Case {
        const char* window;
        const char* json;
    };
    // A share given as a string is passed over: "9" gives way to used_percentage 4, and "37.5"
    // alone leaves no window. Shares are clamped to 0 to 100. A whole reset time up to
    // 100000000000 counts as seconds and is multiplied by 1000; one more and it is taken as
    // milliseconds. Text loses the digits past milliseconds, so .1239 gives 123. A float, or a
    // number too large for 64 bits before or after the multiplication, leaves only resetsAtMs null
    // and keeps the share.
    const Case cases[] = {
        {R"({"utilization": 37.5, "resets_at": 1700000000})", R"({"usedPercent":37.5,"resetsAtMs":1700000000000})"},
        {R"({"used_percentage": 12, "resets_at": 1700000000000})", R"({"usedPercent":12.0,"resetsAtMs":1700000000000})"},
        {R"({"utilization": "9", "used_percentage": 4})", R"({"usedPercent":4.0,"resetsAtMs":null})"},
        {R"({"utilization": 1, "resets_at": 100000000000})", R"({"usedPercent":1.0,"resetsAtMs":100000000000000})"},
        {R"({"utilization": 1, "resets_at": 100000000001})", R"({"usedPercent":1.0,"resetsAtMs":100000000001})"},
        {R"({"utilization": 1, "resets_at": "2025-01-31T14:00:00+02:00"})", R"({"usedPercent":1.0,"resetsAtMs":1738324800000})"},
        {R"({"utilization": 1, "resets_at": "2025-01-31T12:00:00.1239Z"})", R"({"usedPercent":1.0,"resetsAtMs":1738324800123})"},
        {R"({"utilization": 1, "resets_at": "soon"})", R"({"usedPercent":1.0,"resetsAtMs":null})"},
        {R"({"utilization": 1, "resets_at": 1.7e9})", R"({"usedPercent":1.0,"resetsAtMs":null})"},
        {R"({"utilization": 1, "resets_at": 1700000000.5})", R"({"usedPercent":1.0,"resetsAtMs":null})"},
        {R"({"utilization": 1, "resets_at": true})", R"({"usedPercent":1.0,"resetsAtMs":null})"},
        {R"({"utilization": 1, "resets_at": 9223372036854775808})", R"({"usedPercent":1.0,"resetsAtMs":null})"},
        {R"({"utilization": 1, "resets_at": -9223372036854775807})", R"({"usedPercent":1.0,"resetsAtMs":null})"},
        {R"({"utilization": 1, "resets_at": -5})", R"({"usedPercent":1.0,"resetsAtMs":-5000})"},
        {R"({"utilization": 140})", R"({"usedPercent":100.0,"resetsAtMs":null})"},
        {R"({"utilization": -3})", R"({"usedPercent":0.0,"resetsAtMs":null})"},
        {R"({"utilization": "37.5"})", "null"},
        {R"({})", "null"},
        {R"([])", "null"},
        {R"(null)", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        EXPECT_EQ(window_text(c.window), c.json);
    }
    // A null pointer is a valid argument and still writes the key, with null as its value.
    Json out = Json::object();
    write_limit_window(out, "w", parse_limit_window(nullptr));
    EXPECT_EQ(out.dump(), R"({"w":null})");
}

// Members are built in the order of declaration, so temp has to stand before home, which takes its
// path from it.
struct PlanUsageTest : ::testing::Test {
    test::TempHome temp;
    test::AgentHome home{temp.home()};
    test::HttpsReceiver server;

    UsageEndpoint endpoint() const { return {server.origin(), server.ca_file()}; }
    void credentials(const Json& oauth) { home.credentials({{"claudeAiOauth", oauth}}); }
    // Folds success and failure into one string, so a test can compare either with a single check.
    std::string fetch_json() {
        auto r = plan_usage_fetch(endpoint());
        return r ? plan_usage_json(*r).dump() : "error: " + r.error();
    }
};

TEST_F(PlanUsageTest, WindowsOfTheAnswerAndTheRequestSent) {
    credentials({{"accessToken", "tok-123"}, {"subscriptionType", "max"}});
    server.answer({200, R"({"five_hour":{"utilization":37.5,"resets_at":1700000000},"seven_day":{"utilization":80,"resets_at":null},"extra":1})"});
    EXPECT_EQ(fetch_json(), R"({"available":true,"plan":"max","session":{"usedPercent":37.5,"resetsAtMs":1700000000000},)"
                            R"("weekly":{"usedPercent":80.0,"resetsAtMs":null}})");
    auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].path, "/api/oauth/usage");
    // Headers that the HTTP client adds for itself are left out; the kept ones are compared with
    // their order.
    std::vector<std::pair<std::string, std::string>> ours;
    for (const auto& h : got[0].headers) {
        if (h.first == "Authorization" || h.first == "anthropic-beta" || h.first == "User-Agent") ours.push_back(h);
    }
    EXPECT_EQ(ours, (std::vector<std::pair<std::string, std::string>>{
                        {"Authorization", "Bearer tok-123"}, {"anthropic-beta", "oauth-2025-04-20"}, {"User-Agent", "claude-code/2.1.0"}}));
}

TEST_F(PlanUsageTest, UnavailableWithoutAUsableTokenAndNothingIsSent) {
    const std::string unavailable = R"({"available":false,"plan":"","session":null,"weekly":null})";
    EXPECT_EQ(fetch_json(), unavailable) << "no credentials file";
    // These run from broken JSON through wrong types to a token that is not UTF-8. The plan "pro"
    // in one of them stays out of the answer, because its token is unusable.
    for (const char* text : {"not json", "[]", R"({"claudeAiOauth":"x"})", R"({"claudeAiOauth":{"subscriptionType":"pro","accessToken":""}})",
                             R"({"claudeAiOauth":{"accessToken":5}})", R"({"claudeAiOauth":{}})", "{\"claudeAiOauth\":{\"accessToken\":\"\xFF\"}}"}) {
        SCOPED_TRACE(text);
        test::AgentHome::write(home.home() / ".claude" / ".credentials.json", text, std::chrono::system_clock::now());
        EXPECT_EQ(fetch_json(), unavailable);
    }
    EXPECT_TRUE(server.received().empty());
}

TEST_F(PlanUsageTest, AnswersThatAreNoWindows) {
    credentials({{"accessToken", "t"}});
    // Valid JSON without windows is an answer, not a failure, and white space around the body is
    // allowed.
    for (const char* body : {"{}", "[]", " {\"five_hour\": {}} \n"}) {
        SCOPED_TRACE(body);
        server.answer({200, body});
        EXPECT_EQ(fetch_json(), R"({"available":true,"plan":"","session":null,"weekly":null})");
    }
}

TEST_F(PlanUsageTest, FailuresNameTheirCause) {
    credentials({{"accessToken", "t"}, {"subscriptionType", "pro"}});
    server.answer({401, R"({"error":"unauthorized"})"});
    EXPECT_EQ(fetch_json(), "error: plan usage: " + server.origin() + "/api/oauth/usage: status code 401");

    server.answer({200, "{} x"});
    // The streamed fetch_json() runs only when the check fails. A passing run therefore sends one
    // request here, which the count of three below relies on.
    EXPECT_TRUE(fetch_json().starts_with("error: plan usage parse: Failed to read JSON: ")) << fetch_json();

    // A redirect is not followed: the token stays with the one origin.
    server.answer({302, "", 0ms, {"Location: https://127.0.0.1:1/elsewhere"}});
    // A parse error shows that the empty body of the 302 itself was read; following it to port 1
    // would have ended in a connection error.
    EXPECT_TRUE(fetch_json().starts_with("error: plan usage parse: Failed to read JSON: "));
    EXPECT_EQ(server.received().size(), 3u);
}

TEST_F(PlanUsageTest, UntrustedServerAndClosedPortFail) {
    // Without a token the fetch would succeed as "unavailable" before it reached the network, and
    // neither failure below would occur.
    credentials({{"accessToken", "t"}});
    auto r = plan_usage_fetch({server.origin(), ""});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("plan usage: ")) << r.error();
    r = plan_usage_fetch({"https://127.0.0.1:1", server.ca_file()});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("plan usage: ")) << r.error();
}

}  // namespace
}  // namespace quorvane::insight
