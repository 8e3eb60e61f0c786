// Compiled by a test that expects exactly one refusal: the temporary job that owns a shared_ptr,
// the form whose captures g++ 12 frees twice. The named job and the job that borrows a pointer
// must keep compiling.
#include <memory>

#include "command/runtime.h"

using quorvane::command::run_blocking;
using quorvane::command::Runtime;

boost::asio::awaitable<int> named(Runtime& runtime, std::shared_ptr<int> value) {
    auto job = [value] { return *value; };
    co_return co_await run_blocking(runtime, job);
}

boost::asio::awaitable<int> borrowing(Runtime& runtime, const int& value) {
    const int* borrowed = &value;
    co_return co_await run_blocking(runtime, [borrowed] { return *borrowed; });
}

boost::asio::awaitable<int> owning_temporary(Runtime& runtime, std::shared_ptr<int> value) {
    co_return co_await run_blocking(runtime, [value] { return *value; });
}
