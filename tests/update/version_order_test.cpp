#include "update/version_order.h"

#include <gtest/gtest.h>

namespace quorvane::update {
namespace {

TEST(UpdateVersionOrder, OrdersReleasesNumericallyAndPreReleasesFirst) {
    struct Case {
        const char *a, *b;
        int want;
    };
    const Case cases[] = {
        {"2.19.1", "2.19.1", 0},
        {"2.19.2", "2.19.1", 1},
        {"2.9.0", "2.10.0", -1},
        {"10.0.0", "9.99.99", 1},
        {"v2.20.0", "2.19.1", 1},
        {"2.20.0-beta.1", "2.20.0", -1},
        {"2.20.0-beta.2", "2.20.0-beta.10", -1},
        {"2.20.0-1", "2.20.0-alpha", -1},
        {"2.20.0-alpha", "2.20.0-alpha.1", -1},
        {"2.19.1+build7", "2.19.1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        auto order = compare_versions(c.a, c.b);
        ASSERT_TRUE(order);
        EXPECT_EQ(*order, c.want);
        EXPECT_EQ(*compare_versions(c.b, c.a), -c.want);
    }
}

TEST(UpdateVersionOrder, RefusesTextsThatAreNoVersion) {
    for (const char* bad : {"", "2.19", "2.19.1.0", "2.x.1", "02.19.1", "2.19.1-", "2.19.1-a..b", "2.19.1-01", "-1.0.0",
                            "99999999999999999999.0.0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(compare_versions(bad, "2.19.1"));
    }
}

}  // namespace
}  // namespace quorvane::update
