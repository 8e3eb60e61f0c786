#pragma once
// Spreading a scan's work over threads for the length of one call.
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvane::insight::detail {

// Runs `part(0)` … `part(count - 1)`, each on a thread of its own, part 0 on the calling thread,
// and returns once all are done. A part whose thread the system refuses runs on the calling thread
// after part 0, so every part runs, only later. `part` must not throw.
template <class Part>
void run_parallel(std::size_t count, const Part& part) {
    std::vector<std::size_t> refused;
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 1; i < count; ++i) {
            try {
                threads.emplace_back([&part, i] { part(i); });
            } catch (const std::system_error&) {
                refused.push_back(i);
            }
        }
        if (count > 0) part(0);
        for (std::size_t i : refused) part(i);
    }  // the threads are joined here
}

}  // namespace quorvane::insight::detail
