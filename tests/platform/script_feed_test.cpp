/*
 * Checks how many queued events the next page script takes, by running a table of queue sizes
 * against a limit of 100 bytes.
 */
#include <gtest/gtest.h>

#include "platform/script_feed.h"

namespace quorvane::platform {
namespace {

// Only the lengths matter to the count, so each event is filler of the given size.
std::deque<std::string> events_of(std::initializer_list<std::size_t> sizes) {
    std::deque<std::string> events;
    for (std::size_t size : sizes) events.emplace_back(size, 'x');
    return events;
}

TEST(ScriptFeed, TheNextScriptTakesWhatFitsAndNothingWhileThePageRunsOne) {
    struct Case {
        const char* name;
        bool running;
        std::initializer_list<std::size_t> sizes;
        std::size_t want;
    };
    // Sizes add up in queue order: 60 + 40 reaches 100 and still fits, while the next 1 would make
    // 101. A first event of 250 is taken alone, since otherwise it would block the queue for good.
    const Case cases[] = {
        {"nothing queued", false, {}, 0},
        {"one small event", false, {10}, 1},
        {"all that fit", false, {40, 40, 20}, 3},
        {"up to the limit exactly", false, {60, 40, 1}, 2},
        {"an event over the limit goes alone", false, {250, 10}, 1},
        {"one over the limit after others waits for the next", false, {10, 250}, 1},
        {"the page still runs a script", true, {10, 10}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(events_for_next_script(c.running, events_of(c.sizes), 100), c.want);
    }
}

}  // namespace
}  // namespace quorvane::platform
