/*
 * Checks the JSON list of plan usage per agent, built from Codex session logs in a temporary home
 * and from a Claude answer served by a local HTTPS receiver. Each test writes logs or credentials,
 * sets the server's answer where it matters, then calls plans() and compares the result. Log times
 * and reset times derive from one fixed now, so file order and expected milliseconds are exact.
 */
#include <gtest/gtest.h>

#include "insight/plan_usage.h"
#include "support/agent_home.h"
#include "support/https_receiver.h"
#include "support/temp_home.h"
#include "util/clock.h"

namespace quorvane::insight {
namespace {

using namespace std::chrono_literals;
using test::WallTime;

std::int64_t seconds_at(WallTime t) { return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(); }

struct AgentPlansTest : ::testing::Test {
    // Order matters: home is built from temp.home(), so temp must be declared first.
    test::TempHome temp;
    test::AgentHome home{temp.home()};
    test::HttpsReceiver server;
    WallTime now = std::chrono::system_clock::now();
    // Log lines carry resets in seconds while the result has milliseconds, hence the factor of
    // 1000 in the expected values.
    std::int64_t hour_ahead = seconds_at(now + 1h);
    std::int64_t days_ahead = seconds_at(now + 48h);

    std::string plans() { return agent_plans_json(codex_rate_limits({server.origin(), server.ca_file()})).dump(); }
    std::string rate_line(const Json& limits) { return test::codex_rate_limit_line(now - 1min, limits); }
    // A null argument leaves the key out altogether. Both are Json so that a case can pass a
    // fraction or a text where an integer belongs.
    Json window(double used, Json minutes, Json resets) {
        Json w = {{"used_percent", used}};
        if (!minutes.is_null()) w["window_minutes"] = minutes;
        if (!resets.is_null()) w["resets_at"] = resets;
        return w;
    }
};

TEST_F(AgentPlansTest, NothingToReadGivesAnEmptyList) { EXPECT_EQ(plans(), "[]"); }

// A Claude answer without windows still gives an entry with nulls, while a 401 removes the entry
// and leaves the Codex one untouched.
TEST_F(AgentPlansTest, ClaudeEntryFirstWhenAvailableCodexStillWhenClaudeFails) {
    home.codex_log("a.jsonl", {rate_line({{"primary", window(12, 300, hour_ahead)}, {"plan_type", "plus"}})}, now);
    home.credentials({{"claudeAiOauth", {{"accessToken", "t"}, {"subscriptionType", "pro"}}}});
    server.answer({200, "{}"});
    std::string codex = R"({"agent":"codex","plan":"plus","session":{"usedPercent":12.0,"resetsAtMs":)" +
                        std::to_string(hour_ahead * 1000) + R"(},"weekly":null})";
    EXPECT_EQ(plans(), R"([{"agent":"claude","plan":"pro","session":null,"weekly":null},)" + codex + "]");
    server.answer({401, "{}"});
    EXPECT_EQ(plans(), "[" + codex + "]");
}

TEST_F(AgentPlansTest, WindowsBySlotResetAndShare) {
    struct Case {
        const char* name;
        Json limits;
        std::string want;  // the codex entry's "session" and "weekly", or "none"
    };
    // Builds the expected text of one window; no time becomes a null reset.
    auto w = [](double used, std::optional<std::int64_t> ms) {
        return R"({"usedPercent":)" + Json(used).dump() + R"(,"resetsAtMs":)" + (ms ? std::to_string(*ms) : "null") + "}";
    };
    // Length picks the slot: up to 1440 minutes, one day, is a session and 1441 is weekly. 10080.0
    // and -2000 are no usable lengths, so both windows land in the session slot, where the
    // secondary's 5 beats the primary's 6. A reset already in milliseconds is kept as it is, a
    // past one drops its window, and shares are held between 0 and 100, so 250 becomes 100 and -5
    // becomes 0.
    const Case cases[] = {
        {"session and weekly", {{"primary", window(12, 300, hour_ahead)}, {"secondary", window(40, 10080, days_ahead)}}, w(12, hour_ahead * 1000) + "|" + w(40, days_ahead * 1000)},
        {"1440 is a session, 1441 weekly", {{"primary", window(1, 1440, nullptr)}, {"secondary", window(2, 1441, nullptr)}}, w(1, {}) + "|" + w(2, {})},
        {"no length is a session", {{"primary", window(5, nullptr, nullptr)}}, w(5, {}) + "|null"},
        {"fractional or negative length is a session", {{"secondary", window(5, 10080.0, nullptr)}, {"primary", window(6, -2000, nullptr)}}, w(5, {}) + "|null"},
        {"same slot: secondary wins", {{"primary", window(1, 300, nullptr)}, {"secondary", window(2, 300, nullptr)}}, w(2, {}) + "|null"},
        {"ended window dropped", {{"primary", window(1, 300, seconds_at(now - 1h))}, {"secondary", window(2, 10080, days_ahead)}}, "null|" + w(2, days_ahead * 1000)},
        {"seconds of 1700000000 are long past", {{"primary", window(1, 300, 1700000000)}}, "none"},
        {"milliseconds ahead", {{"primary", window(1, 300, hour_ahead * 1000)}}, w(1, hour_ahead * 1000) + "|null"},
        {"share clamped", {{"primary", window(250, 300, nullptr)}, {"secondary", window(-5, 10080, nullptr)}}, w(100, {}) + "|" + w(0, {})},
        {"text reset gives none", {{"primary", window(3, 300, "2999-01-01T00:00:00Z")}}, w(3, {}) + "|null"},
        {"share must be a number", {{"primary", {{"used_percent", "3"}}}, {"secondary", nullptr}}, "none"},
        {"empty limits", Json::object(), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round replaces the same file, so no case sees the limits of the one before.
        home.codex_log("a.jsonl", {rate_line(c.limits)}, now);
        Json got = Json::parse(plans());
        // With no usable window there is no entry at all, rather than one holding two nulls.
        if (c.want == "none") {
            EXPECT_EQ(got, Json::array());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        // A missing plan_type gives an empty text, not null.
        EXPECT_EQ(got[0]["plan"], "");
        EXPECT_EQ(got[0]["session"].dump() + "|" + got[0]["weekly"].dump(), c.want);
    }
}

TEST_F(AgentPlansTest, NewestQualifyingLineOfTheFiveNewestFiles) {
    Json past = {{"primary", window(9, 300, seconds_at(now - 1h))}};
    auto limits = [&](double used) { return Json{{"primary", window(used, 300, nullptr)}, {"plan_type", "pro"}}; };
    // Read from the end: the last line's windows have ended, so the one before it is used.
    home.codex_log("2025/new.jsonl", {rate_line(limits(10)), rate_line(limits(20)), rate_line(past), R"({"payload":{"note":"\"rate_limits\" in a text"}})"},
                   now - 1min);
    // The result must be 20, not 30: the search stays in the newer file, passing the note that
    // merely mentions rate_limits in a text and the ended window.
    home.codex_log("older.jsonl", {rate_line(limits(30))}, now - 10min);
    EXPECT_EQ(Json::parse(plans())[0]["session"]["usedPercent"], 20.0);

    // The newest file without a snapshot line: the next newest one gives the entry.
    home.codex_log("2025/new.jsonl", {R"({"payload":{"type":"message"}})"}, now - 1min);
    EXPECT_EQ(Json::parse(plans())[0]["session"]["usedPercent"], 30.0);

    // Only five files are examined: with five newer files without snapshots, the old one is not read.
    for (int i = 0; i < 4; ++i) home.codex_log("n" + std::to_string(i) + ".jsonl", {"{}"}, now - std::chrono::seconds(i));
    // new.jsonl and n0 to n3 make five files newer than older.jsonl, whose 30 would otherwise show
    // up here.
    EXPECT_EQ(plans(), "[]");
}

TEST_F(AgentPlansTest, LargeFileIsReadOnlyInItsLast256KiB) {
    Json limits = {{"primary", window(10, 300, nullptr)}};
    // The snapshot comes first and 300 KiB of spaces follow, so it lies before the last 256 KiB;
    // reading the whole file would give an entry with 10.
    std::string bytes = rate_line(limits) + "\n" + std::string(300 * 1024, ' ') + "\n{}\n";
    test::AgentHome::write(home.home() / ".codex" / "sessions" / "big.jsonl", bytes, now);
    EXPECT_EQ(plans(), "[]");
}

}  // namespace
}  // namespace quorvane::insight
