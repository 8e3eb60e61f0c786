// The fetch's 10-second limit, against a server that answers too late.
#include <gtest/gtest.h>

#include "insight/plan_usage.h"
#include "support/agent_home.h"
#include "support/https_receiver.h"
#include "support/temp_home.h"

namespace quorvane::insight {
namespace {

using namespace std::chrono_literals;

// Each answer is held back for 12 seconds, past the limit, so the test takes about 20 seconds. The
// limit must cover both phases.
TEST(PlanUsageSlow, TimeLimitBeforeTheHeadAndWhileTheBodyIsRead) {
    test::TempHome temp;
    test::AgentHome home(temp.home());
    // The token lets the fetch get as far as the server.
    home.credentials({{"claudeAiOauth", {{"accessToken", "t"}}}});
    test::HttpsReceiver server;
    struct Case {
        const char* name;
        test::HttpsReceiver::Answer answer;
        const char* prefix;
    };
    // The prefix tells the phases apart: the first fails while waiting for the head, the second
    // after it, while the body is read.
    const Case cases[] = {
        {"no head in time", {200, "{}", 12s}, "plan usage: "},
        {"no body in time", {200, "{}", 0ms, {}, 12s}, "plan usage parse: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.answer);
        auto r = plan_usage_fetch({server.origin(), server.ca_file()});
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(c.prefix)) << r.error();
        // Leaving off the first letter accepts both "Timed out" and "timed out".
        EXPECT_NE(r.error().find("imed out"), std::string::npos) << r.error();
    }
}

}  // namespace
}  // namespace quorvane::insight
