#pragma once
#include <chrono>
#include <ctime>

namespace quorvane::util {

// Wall-clock time behind an interface, so that tests can put the program at a chosen instant.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

// The clock in use: the system clock unless a test has installed another one.
const Clock& clock();

// Installs `replacement` (not owned) as the clock in use; nullptr restores the system clock.
void set_clock_for_tests(const Clock* replacement);

// Milliseconds since the Unix epoch on the clock in use.
std::int64_t now_unix_ms();

// Local broken-down time of the clock in use.
std::tm local_time_now();

}  // namespace quorvane::util
