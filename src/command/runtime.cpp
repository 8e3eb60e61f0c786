#include "command/runtime.h"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <cstdio>

namespace quorvane::command {
namespace {

constexpr unsigned min_workers = 2;
constexpr unsigned max_workers = 4;
constexpr unsigned blocking_threads = 8;

unsigned worker_count() {
    return std::clamp(std::thread::hardware_concurrency() / 2, min_workers, max_workers);
}

}  // namespace

Runtime::Runtime() : blocking_(blocking_threads) {
    auto guard = std::make_shared<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
        io_.get_executor());
    for (unsigned i = 0, n = worker_count(); i < n; ++i) {
        workers_.emplace_back([this, guard] { io_.run(); });
    }
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
    io_.stop();
    for (auto& t : workers_) {
        if (t.joinable()) t.join();
    }
    blocking_.join();
}

void Runtime::spawn(boost::asio::awaitable<void> task) {
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    boost::asio::co_spawn(io_, std::move(task), [this](std::exception_ptr error) {
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quorvane: task failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "quorvane: task failed\n");
            }
        }
        task_ended();
    });
}

void Runtime::task_ended() {
    std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
}

void Runtime::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

bool Runtime::wait_idle_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

}  // namespace quorvane::command
