#include "insight/usage_records.h"

#include <gtest/gtest.h>

namespace quorvane::insight {
namespace {

TEST(NormalizePathKey, SlashesAndAsciiCaseOnly) {
    struct Case {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {R"(D:\Work\App\)", "d:/work/app"},
        {"/home/Ann//", "/home/ann"},
        {"///", ""},
        {R"(\\\)", ""},
        {R"(D:\)", "d:"},
        {"\xC3\x84/B", "\xC3\x84/b"},
        {"~/./x/../Y", "~/./x/../y"},
        {" /a ", " /a "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(normalize_path_key(c.path), c.key);
    }
}

TEST(PathWithin, ProjectItselfOrBelowByKey) {
    struct Case {
        const char* folder;
        const char* project;
        bool within;
    };
    const Case cases[] = {
        {R"(D:\Work\App\src)", "d:/work/app/", true},
        {"d:/work/app", R"(D:\WORK\APP)", true},
        {"d:/work/application", "d:/work/app", false},
        {"d:/work/app", "d:/work/app/src", false},
        {"/anything", "", false},
        {"/anything", "/", false},
        {"", R"(\\)", false},
        {"", "", false},
        {"", "/a", false},
        {"/srv//app/x", "/srv/app", false},
        {"/srv/./app", "/srv/app", false},
        {"/home/ann/proj", "~/proj", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " in " + c.project);
        EXPECT_EQ(path_within(c.folder, c.project), c.within);
    }
}

TEST(ModelPricing, FamilyByLowerCasedName) {
    struct Case {
        const char* model;
        double input, output, cache_write, cache_read;
    };
    const Case cases[] = {
        {"CLAUDE-3-OPUS", 15, 75, 18.75, 1.5},
        {"haiku-opus", 15, 75, 18.75, 1.5},
        {"claude-3-5-haiku-20241022", 0.8, 4, 1.0, 0.08},
        {"claude-sonnet-4", 3, 15, 3.75, 0.3},
        {"gpt-5", 3, 15, 3.75, 0.3},
        {"", 3, 15, 3.75, 0.3},
        // Full Unicode lower-casing: KELVIN SIGN lowers to an ASCII k, FULLWIDTH letters stay apart.
        {"claude-OPUS-\xE2\x84\xAA", 15, 75, 18.75, 1.5},
        {"\xEF\xBC\xAF\xEF\xBC\xB0\xEF\xBC\xB5\xEF\xBC\xB3", 3, 15, 3.75, 0.3},
        {"HAI\xE2\x84\xAAU", 0.8, 4, 1.0, 0.08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        auto r = model_pricing(c.model, 0);
        EXPECT_EQ(r.input, c.input / 1'000'000.0);
        EXPECT_EQ(r.output, c.output / 1'000'000.0);
        EXPECT_EQ(r.cache_write, c.cache_write / 1'000'000.0);
        EXPECT_EQ(r.cache_read, c.cache_read / 1'000'000.0);
    }
}

TEST(ModelPricing, PublishedRatesOfModelIdsWhosePricesDifferFromTheirFamily) {
    struct Case {
        const char* model;
        std::uint64_t prompt_tokens;
        double input, output, cache_write, cache_read;
    };
    const Case cases[] = {
        {"claude-opus-4-5-20251101", 1'000, 5, 25, 6.25, 0.5},
        {"CLAUDE-OPUS-4-5", 1'000, 5, 25, 6.25, 0.5},
        {"claude-opus-4-1-20250805", 1'000, 15, 75, 18.75, 1.5},
        {"claude-haiku-4-5-20251001", 1'000, 1, 5, 1.25, 0.1},
        {"claude-3-5-haiku-20241022", 1'000, 0.8, 4, 1.0, 0.08},
        {"claude-3-haiku-20240307", 1'000, 0.25, 1.25, 0.3, 0.03},
        // Past 200k tokens sent, every token of the request is priced at the long-request rates.
        {"claude-sonnet-4-5-20250929", 200'000, 3, 15, 3.75, 0.3},
        {"claude-sonnet-4-5-20250929", 200'001, 6, 22.5, 7.5, 0.6},
        {"claude-sonnet-4-20250514", 250'000, 6, 22.5, 7.5, 0.6},
        {"claude-3-7-sonnet-20250219", 250'000, 3, 15, 3.75, 0.3},
        // Only the start of the id counts: a family name inside another name stays with its family.
        {"my-claude-opus-4-5", 1'000, 15, 75, 18.75, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.prompt_tokens));
        auto r = model_pricing(c.model, c.prompt_tokens);
        EXPECT_DOUBLE_EQ(r.input * 1'000'000.0, c.input);
        EXPECT_DOUBLE_EQ(r.output * 1'000'000.0, c.output);
        EXPECT_DOUBLE_EQ(r.cache_write * 1'000'000.0, c.cache_write);
        EXPECT_DOUBLE_EQ(r.cache_read * 1'000'000.0, c.cache_read);
    }
}

TEST(MessageCost, FourProductsLeftToRightAtTheRatesOfTheRequestsSize) {
    EXPECT_EQ(message_cost("opus", {.input = 1'000'000}), 15.0);
    EXPECT_EQ(message_cost("sonnet", {.cache_read = 1'000'000}), 1'000'000.0 * (0.3 / 1'000'000.0));
    auto r = model_pricing("haiku", 21);
    EXPECT_EQ(message_cost("haiku", {.input = 3, .output = 5, .cache_write = 7, .cache_read = 11}),
              3.0 * r.input + 5.0 * r.output + 7.0 * r.cache_write + 11.0 * r.cache_read);
    // The size that picks the rates is all that was sent: new input and both kinds of cache.
    const char* sonnet = "claude-sonnet-4-5-20250929";
    EXPECT_DOUBLE_EQ(message_cost(sonnet, {.input = 100'000, .output = 1'000, .cache_write = 50'000, .cache_read = 50'000}),
                     (100'000 * 3 + 1'000 * 15 + 50'000 * 3.75 + 50'000 * 0.3) / 1'000'000.0);
    EXPECT_DOUBLE_EQ(message_cost(sonnet, {.input = 100'001, .output = 1'000, .cache_write = 50'000, .cache_read = 50'000}),
                     (100'001 * 6 + 1'000 * 22.5 + 50'000 * 7.5 + 50'000 * 0.6) / 1'000'000.0);
}

TEST(UsageReportJson, FieldOrderAndOneEntryPerProject) {
    UsageReport report;
    report.total = {1, 2, 3, 4, 0.1 + 0.2, 5, true};
    report.by_project = {UsageTotals{}, UsageTotals{18446744073709551615ull, 0, 0, 0, 15.0, 1, true}, UsageTotals{}};
    report.codex = {6, 7, 8, 0, 0, 9, true};
    EXPECT_EQ(usage_report_json(report).dump(),
              R"({"total":{"input":1,"output":2,"cacheRead":3,"cacheWrite":4,"costUsd":0.30000000000000004,"messages":5,"found":true},)"
              R"("byProject":[{"input":0,"output":0,"cacheRead":0,"cacheWrite":0,"costUsd":0.0,"messages":0,"found":false},)"
              R"({"input":18446744073709551615,"output":0,"cacheRead":0,"cacheWrite":0,"costUsd":15.0,"messages":1,"found":true},)"
              R"({"input":0,"output":0,"cacheRead":0,"cacheWrite":0,"costUsd":0.0,"messages":0,"found":false}],)"
              R"("codex":{"input":6,"output":7,"cacheRead":8,"cacheWrite":0,"costUsd":0.0,"messages":9,"found":true}})");
    EXPECT_NE(usage_report_json(UsageReport{}).dump().find(R"("byProject":[])"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::insight
