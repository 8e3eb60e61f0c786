#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace quorvane::command {

// The async runtime: an io_context on a few worker threads for tasks and sockets, and a separate
// pool for blocking file and process work, which must never run on a worker.
class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::io_context& io() { return io_; }
    boost::asio::thread_pool& blocking_pool() { return blocking_; }

    // Runs `task` on the workers and counts it until it ends. An exception that escapes it is logged.
    void spawn(boost::asio::awaitable<void> task);

    // Blocks until every counted task has ended.
    void wait_idle();
    // The same, giving up after `limit`; whether they all ended.
    bool wait_idle_for(std::chrono::milliseconds limit);

    // Stops the workers and the blocking pool and waits for them; a host calls it before the state
    // its handlers point at goes away. Later calls do nothing.
    void stop();

private:
    void task_ended();

    boost::asio::io_context io_;
    boost::asio::thread_pool blocking_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
};

// Runs `fn` on the blocking pool and resumes the awaiting coroutine on its own executor with the result.
// Pass a named callable (`auto job = [...]{...}; co_await run_blocking(rt, std::move(job));`): g++ 12
// mishandles a lambda with captures written as a temporary inside a co_await expression and frees
// its captures twice.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_blocking(Runtime& runtime, F fn) {
    using R = std::invoke_result_t<F&>;
    auto& pool = runtime.blocking_pool();
    return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::exception_ptr, R)>(
        [&pool](auto handler, F f) {
            boost::asio::post(pool, [handler = std::move(handler), f = std::move(f)]() mutable {
                std::exception_ptr error;
                R result{};
                try {
                    result = f();
                } catch (...) {
                    error = std::current_exception();
                }
                auto executor = boost::asio::get_associated_executor(handler);
                boost::asio::dispatch(executor, [handler = std::move(handler), error, result = std::move(result)]() mutable {
                    std::move(handler)(error, std::move(result));
                });
            });
        },
        boost::asio::use_awaitable, std::move(fn));
}

}  // namespace quorvane::command
