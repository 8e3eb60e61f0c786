/*
 * Pins down which timestamps parse_rfc3339 takes and which instant they give, compared as
 * nanoseconds since the Unix epoch. One table holds accepted spellings with their instant, the
 * other holds texts that have to give no value.
 */
#include "insight/rfc3339.h"

#include <gtest/gtest.h>

namespace quorvane::insight {
namespace {

using namespace std::chrono;

std::int64_t ns_since_epoch(const UtcInstant& t) { return t.time_since_epoch().count(); }

TEST(ParseRfc3339, AcceptedFormsGiveTheUtcInstant) {
    // 2025-01-31T12:00:00Z
    constexpr std::int64_t noon = 1738324800LL * 1'000'000'000;
    struct Case {
        const char* text;
        std::int64_t ns;
    };
    // Offsets are subtracted: 14:00 at +02:00 and 10:30 at -01:30 are both 12:00 UTC, and 00:30 on
    // 1 February at +12:30 falls back to noon of the day before. Second 60 rolls over, and
    // instants before 1970 are negative.
    const Case cases[] = {
        {"2025-01-31T12:00:00Z", noon},
        {"2025-01-31T12:00:00.123Z", noon + 123'000'000},
        {"2025-01-31T14:00:00+02:00", noon},
        {"2025-01-31T10:30:00-01:30", noon},
        {"2025-01-31 12:00:00Z", noon},
        {"2025-01-31t12:00:00z", noon},
        {"2025-01-31T12:00:00UTC", noon},
        {"2025-01-31T12:00:00 utc", noon},
        {"2025-01-31T12:00:00.000000001Z", noon + 1},
        {"2025-01-31T12:00:00.1234567891Z", noon + 123'456'789},  // digits past nanoseconds dropped
        {"2025-01-31T11:59:60Z", noon},                           // a leap second
        {"2024-02-29T00:00:00Z", 1709164800LL * 1'000'000'000},
        {"1969-12-31T23:59:59Z", -1'000'000'000},
        {"2025-02-01T00:30:00+12:30", noon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = parse_rfc3339(c.text);
        ASSERT_TRUE(t);
        EXPECT_EQ(ns_since_epoch(*t), c.ns);
    }
}

TEST(ParseRfc3339, RejectsEverythingElse) {
    // Near misses of the accepted forms: 2025 has no 29 February, hour 24 and second 61 are out of
    // range, an offset needs its colon, and a zone is required.
    for (const char* text : {"", "2025-01-31", "2025-01-31T12:00:00", "2025-01-31T12:00Z", "2025-1-31T12:00:00Z",
                             "2025-01-31X12:00:00Z", "2025-13-01T12:00:00Z", "2025-02-29T12:00:00Z",
                             "2025-01-32T12:00:00Z", "2025-01-31T24:00:00Z", "2025-01-31T12:60:00Z",
                             "2025-01-31T12:00:61Z", "2025-01-31T12:00:00.Z", "2025-01-31T12:00:00+0200",
                             "2025-01-31T12:00:00+24:00", "2025-01-31T12:00:00+02:60", "2025-01-31T12:00:00Zjunk",
                             " 2025-01-31T12:00:00Z", "2025-01-31T12:00:00GMT", "2025-01-31T12:00:00  UTC",
                             "+2025-01-31T12:00:00Z"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_rfc3339(text));
    }
}

}  // namespace
}  // namespace quorvane::insight
