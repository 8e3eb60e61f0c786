#include "util/clock.h"

#include <atomic>

namespace quorvane::util {
namespace {

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

const SystemClock system_clock_instance;
std::atomic<const Clock*> current{&system_clock_instance};

}  // namespace

const Clock& clock() { return *current.load(std::memory_order_acquire); }

void set_clock_for_tests(const Clock* replacement) {
    current.store(replacement ? replacement : &system_clock_instance, std::memory_order_release);
}

std::int64_t now_unix_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(clock().now().time_since_epoch()).count();
}

std::tm local_time_now() {
    std::time_t t = std::chrono::system_clock::to_time_t(clock().now());
    std::tm out{};
    ::localtime_r(&t, &out);
    return out;
}

}  // namespace quorvane::util
