/*
 * Polls a condition against a steady clock, which changes to the system time don't affect.
 */
#include "support/wait_until.h"

#include <thread>

namespace quorvane::test {

bool wait_until(const std::function<bool()>& done, std::chrono::seconds hang_guard) {
    using Clock = std::chrono::steady_clock;
    for (auto end = Clock::now() + hang_guard; Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        if (done()) return true;
    }
    // One last look, as the condition may have come true during the final sleep; a zero guard
    // still asks once.
    return done();
}

}  // namespace quorvane::test
