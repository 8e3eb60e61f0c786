#pragma once
// A bench step that waits on the product or on a peer gets a deadline and a name: a step that
// stalls ends the run with a line saying what it waited for, instead of hanging it with no output.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

#include "command/runtime.h"

namespace quorvane::bench {

// Thrown once a step's deadline passed; its text names the step and the time it was given.
class StepTimedOut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline std::string timed_out_text(const std::string& what, std::chrono::seconds limit) {
    return "timed out after " + std::to_string(limit.count()) + " s waiting for " + what;
}

// Runs `task` on the runtime's workers and waits for its value until `limit` passes. Then the
// runtime is stopped before this throws: the stalled task may still point at state that the
// unwinding frees, and no handler may run on it once that is gone.
template <class T>
T await_step(command::Runtime& runtime, boost::asio::awaitable<T> task, std::chrono::seconds limit, const std::string& what) {
    // The future needs a default-constructible value, which an open connection is not.
    auto boxed = [](boost::asio::awaitable<T> t) -> boost::asio::awaitable<std::optional<T>> { co_return co_await std::move(t); };
    auto future = boost::asio::co_spawn(runtime.io(), boxed(std::move(task)), boost::asio::use_future);
    if (future.wait_for(limit) != std::future_status::ready) {
        const auto text = timed_out_text(what, limit);
        // Said at once: what comes after it is the teardown of a run that went wrong.
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        runtime.stop();
        throw StepTimedOut(text);
    }
    return std::move(*future.get());
}

}  // namespace quorvane::bench
