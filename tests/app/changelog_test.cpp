// The release-list download against a local server standing in for the maker's host.
#include "app/changelog.h"

#include <gtest/gtest.h>

#include "support/http_receiver.h"

namespace quorvane::app {
namespace {

using namespace std::chrono_literals;
constexpr const char* path = "/api/programs/52/releases";

TEST(FetchChangelog, AnswersTheBodyUnparsedAndFailsOnAnErrorStatus) {
    const std::string list = R"({"releases":[{"version":"2.19.1","changelog":"- fixes"}]})";
    const struct {
        test::HttpReceiver::Answer reply;
        command::Result expected;
    } cases[] = {
        {{200, list, "application/json"}, Json(list)},
        {{200, "", "application/json"}, Json("")},
        {{200, "not json at all", "text/plain"}, Json("not json at all")},
    };
    for (const auto& c : cases) {
        test::HttpReceiver server({{path, c.reply}});
        EXPECT_EQ(fetch_release_list(server.base()), c.expected);
    }
}

TEST(FetchChangelog, ErrorsCarryTheirContext) {
    test::HttpReceiver missing({}, test::HttpReceiver::not_found());
    auto not_found = fetch_release_list(missing.base());
    ASSERT_FALSE(not_found);
    EXPECT_TRUE(not_found.error().starts_with("fetch changelog: ")) << not_found.error();
    EXPECT_NE(not_found.error().find("404"), std::string::npos) << not_found.error();
    EXPECT_EQ(not_found.error().find("not found"), std::string::npos) << "the 404 page's body leaked";

    test::HttpReceiver garbled({{path, {200, "\xff\xfe bad", "text/plain"}}});
    auto bad = fetch_release_list(garbled.base());
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("read changelog: ")) << bad.error();

    auto refused = fetch_release_list("http://127.0.0.1:1");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("fetch changelog: ")) << refused.error();
}

TEST(FetchChangelog, GivesUpAfterTenSeconds) {
    test::HttpReceiver slow({{path, {200, "late", "text/plain", 12s}}});
    auto started = std::chrono::steady_clock::now();
    auto late = fetch_release_list(slow.base());
    ASSERT_FALSE(late);
    EXPECT_TRUE(late.error().starts_with("fetch changelog: ")) << late.error();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 9s);
}

}  // namespace
}  // namespace quorvane::app
