// The session ring and the replay decision of an attach.
#include <gtest/gtest.h>

#include "daemond/output_ring.h"

namespace quorvane::daemond {
namespace {

TEST(OutputRing, KeepsTheNewestBytesAcrossTheWrap) {
    OutputRing ring(8);
    ring.push("abcde");
    // Fills the ring to exactly 8 bytes, the last point at which nothing is lost.
    ring.push("fgh");
    EXPECT_EQ(ring.read_from(0), "abcdefgh");
    ring.push("ij");  // wraps: the two oldest go
    EXPECT_EQ(ring.start(), 2u);
    EXPECT_EQ(ring.total(), 10u);
    EXPECT_EQ(ring.read_from(2), "cdefghij");
    EXPECT_EQ(ring.read_from(7), "hij");
    EXPECT_EQ(ring.read_from(10), "");
    EXPECT_EQ(ring.read_from(0), "cdefghij");  // clamped to what is held
}

TEST(OutputRing, APushLargerThanTheRingKeepsItsTail) {
    OutputRing ring(4);
    ring.push("xy");
    ring.push("0123456789");
    EXPECT_EQ(ring.total(), 12u);
    // Positions count every byte ever pushed, including those that never fitted: 2 + 10 makes 12,
    // and 12 - 4 puts the oldest held byte at 8.
    EXPECT_EQ(ring.start(), 8u);
    EXPECT_EQ(ring.read_from(0), "6789");
    ring.push("a");
    EXPECT_EQ(ring.read_from(0), "789a");
}

TEST(OutputRing, TakesMemoryAsOutputArrivesAndNeverPastItsCapacity) {
    OutputRing ring(8);
    EXPECT_EQ(ring.held_bytes(), 0u);
    ring.push("abc");
    // Only the upper bound is checked here, so the ring is free to grow in whatever steps it likes
    // before it is full.
    EXPECT_LE(ring.held_bytes(), 8u);
    // One push that both fills the ring and wraps it.
    ring.push("defghijk");
    EXPECT_EQ(ring.held_bytes(), 8u);
    EXPECT_EQ(ring.read_from(0), "defghijk");
    // 3 + 8 bytes make a total of 11, so the oldest byte held is at position 3 and "abc" is gone.
    EXPECT_EQ(ring.start(), 3u);
    ring.push("lm");
    EXPECT_EQ(ring.read_from(0), "fghijklm");
    EXPECT_EQ(ring.held_bytes(), 8u);

    OutputRing big;
    // The 7,000,000 bytes have to exceed the default capacity, or the two equalities below could
    // not hold.
    for (int i = 0; i < 1000; ++i) big.push(std::string(7000, 'x'));
    EXPECT_EQ(big.held_bytes(), big.capacity());
    EXPECT_EQ(big.read_from(0).size(), big.capacity());
}

TEST(PlanReplay, FromLostTable) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> since;
        std::uint64_t start, total;
        ReplayPlan want;
    };
    // The wanted start is the asked position kept between start and total. Only a position before
    // start counts as lost: 50 with a start of 100 gives {100, true}, while 900 with a total of
    // 500 gives {500, false}.
    const Case cases[] = {
        {"no position: all that is held", std::nullopt, 100, 500, {100, false}},
        {"nothing dropped yet", 0, 0, 500, {0, false}},
        {"position held", 300, 100, 500, {300, false}},
        {"position at the end", 500, 100, 500, {500, false}},
        {"position older than the ring", 50, 100, 500, {100, true}},
        {"position past the end", 900, 100, 500, {500, false}},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure, which would otherwise point at the same line for each
        // case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan_replay(c.since, c.start, c.total), c.want);
    }
}

}  // namespace
}  // namespace quorvane::daemond
