#pragma once
// Runs a coroutine to its end from a plain test body.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace quorvane::test {

// One runtime for the whole test program, ended after the last test as the application ends its
// own: stopped, its threads joined, then destroyed, which waits for the connection threads that
// outlive their tests. Left to the program's exit, such a thread could still be freeing a libssh
// session while the exit handlers tear OpenSSL down under it.
class TestIo final : public ::testing::Environment {
public:
    boost::asio::io_context& context() {
        // Only a test program's main sets the runtime up; work posted to it elsewhere would wait forever.
        if (!context_) {
            std::fprintf(stderr, "the test runtime runs only in a test program: this one never set it up\n");
            std::abort();
        }
        return *context_;
    }

    void SetUp() override {
        context_.emplace();
        guard_.emplace(context_->get_executor());
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { context_->run(); });
    }

    void TearDown() override {
        context_->stop();
        for (auto& thread : threads_) thread.join();
        threads_.clear();
        guard_.reset();
        context_.reset();
    }

private:
    std::optional<boost::asio::io_context> context_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard_;
    std::vector<std::thread> threads_;
};

// gtest owns the environment and calls its TearDown before the test program's main returns.
inline TestIo* const test_runtime = static_cast<TestIo*>(::testing::AddGlobalTestEnvironment(new TestIo));

inline boost::asio::io_context& test_io() { return test_runtime->context(); }

template <class Awaitable>
auto run_async(Awaitable task) {
    return boost::asio::co_spawn(test_io(), std::move(task), boost::asio::use_future).get();
}

}  // namespace quorvane::test
