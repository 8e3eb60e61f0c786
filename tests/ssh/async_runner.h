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
inline boost::asio::io_context& test_io() {
    static auto* io = [] {
        auto* context = new boost::asio::io_context;
        auto* guard = new boost::asio::executor_work_guard<boost::asio::io_context::executor_type>(context->get_executor());
        (void)guard;
        for (int i = 0; i < 2; ++i) std::thread([context] { context->run(); }).detach();
        return context;
    }();
    return *io;
}

template <class Awaitable>
auto run_async(Awaitable task) {
    return boost::asio::co_spawn(test_io(), std::move(task), boost::asio::use_future).get();
}

}  // namespace quorvane::test
