#include <gtest/gtest.h>

#include <cerrno>

#include "util/clock.h"
#include "util/os_error.h"

namespace quorvane::util {
namespace {

TEST(OsError, SystemMessageThenTheNumber) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

class FixedClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123));
    }
};

TEST(Clock, TestsCanReplaceIt) {
    FixedClock fixed;
    set_clock_for_tests(&fixed);
    EXPECT_EQ(now_unix_ms(), 1'700'000'000'123);
    set_clock_for_tests(nullptr);
    EXPECT_GT(now_unix_ms(), 1'700'000'000'123);
}

}  // namespace
}  // namespace quorvane::util
