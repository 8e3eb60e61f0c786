#pragma once
// Runs a coroutine to its end from a plain test body.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <thread>

namespace quorvane::test {

// One runtime for the whole test program, never torn down: connection threads that outlive a
// test may still post their last work to it.
// Both are kept where the leak checker can see them: a guard dropped on the floor reads as a leak.
struct TestIo {
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{context.get_executor()};
};

inline boost::asio::io_context& test_io() {
    static auto* io = [] {
        auto* held = new TestIo;
        for (int i = 0; i < 2; ++i) std::thread([held] { held->context.run(); }).detach();
        return held;
    }();
    return io->context;
}

template <class Awaitable>
auto run_async(Awaitable task) {
    return boost::asio::co_spawn(test_io(), std::move(task), boost::asio::use_future).get();
}

}  // namespace quorvane::test
