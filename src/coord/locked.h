#pragma once
#include <mutex>
#include <utility>

namespace quorvane::coord {

// One registry field behind a lock of its own. The value is reached only inside `with`, whose body
// cannot suspend, so no lock is ever held across a wait, an emission or a `co_await`.
template <class T>
class Locked {
public:
    template <class F>
    decltype(auto) with(F&& body) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(body)(value_);
    }

private:
    std::mutex mutex_;
    T value_{};
};

}  // namespace quorvane::coord
