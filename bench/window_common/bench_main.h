#pragma once
// The body of a window bench's main: runs the bench, and on a failure says what stopped it, named
// after the bench, and ends with 1.
#include <cstdio>
#include <exception>

namespace quorvane::bench {

template <class Run>
int main_of(const char* name, Run run) {
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
}

}  // namespace quorvane::bench
