#pragma once
#include <chrono>
#include <functional>

namespace quorvane::test {

// Asks `done` every 100 ms until it holds or the hang guard runs out: whether it held.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds hang_guard);

}  // namespace quorvane::test
