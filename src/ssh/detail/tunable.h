#pragma once
// A process-wide value that tests may change while connections read it from their own threads.
#include <mutex>

namespace quorvane::ssh::detail {

template <class T>
class Tunable {
public:
    T get() {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = value;
    }

private:
    std::mutex mutex_;
    T value_{};
};

}  // namespace quorvane::ssh::detail
