// Compiled by a test that expects the owning temporary job to be refused while the job named as a
// std::function compiles.
#include <functional>
#include <memory>

#include "ssh/detail/connection.h"

using quorvane::ssh::Connection;

boost::asio::awaitable<void> named(Connection& connection, std::shared_ptr<int> value) {
    std::function<int(ssh_session)> job = [value](ssh_session) { return *value; };
    (void)co_await connection.run<int>(std::move(job), std::chrono::steady_clock::now());
}

boost::asio::awaitable<void> owning_temporary(Connection& connection, std::shared_ptr<int> value) {
    (void)co_await connection.run<int>([value](ssh_session) { return *value; }, std::chrono::steady_clock::now());
}
