#pragma once
// Runs a coroutine to its end from a test body, whatever its result type: the future that
// carries it needs a default-constructible value, which an open file or session is not.
#include <optional>

#include "ssh/async_runner.h"

namespace quorvane::test {

template <class T>
T run_task(boost::asio::awaitable<T> task) {
    auto boxed = [](boost::asio::awaitable<T> t) -> boost::asio::awaitable<std::optional<T>> { co_return co_await std::move(t); };
    return std::move(*run_async(boxed(std::move(task))));
}

}  // namespace quorvane::test
