#pragma once
// A batch of files moved several at a time: while one waits for a round trip, others are already
// under way. The jobs run on one strand, so they may share plain state without a lock.
#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstddef>
#include <exception>
#include <vector>

namespace quorvane::sftp::detail {

// How many files of a folder are in flight at once. A small file is mostly round trips, so many
// go together; a large one keeps many requests in flight of its own, and more of them at once
// would only hold more memory.
inline constexpr std::size_t files_in_flight = 16;
inline constexpr std::size_t large_files_in_flight = 4;

// Starts `job(i)` once for each i below `count`, each as soon as a place is free, with at most
// `files_in_flight` unfinished at a time and at most `large_files_in_flight` of those not
// `small(i)`, until every one is started or `stop()` says no more; returns once every started job
// has ended. Jobs start in order, except that a small file may go ahead of a large one waiting
// for its place.
template <class Job, class Small, class Stop>
boost::asio::awaitable<void> run_overlapped(std::size_t count, Job job, Small small, Stop stop) {
    namespace asio = boost::asio;
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    std::vector<bool> taken(count, false);
    std::size_t any_next = 0, small_next = 0;
    // The first few workers take any file, the others small ones only.
    auto worker = [&](bool any) -> asio::awaitable<void> {
        auto& next = any ? any_next : small_next;
        for (;;) {
            while (next < count && (taken[next] || (!any && !small(next)))) ++next;
            if (next >= count || stop()) co_return;
            const auto i = next++;
            taken[i] = true;
            co_await job(i);
        }
    };
    using Started = decltype(asio::co_spawn(strand, worker(true), asio::deferred));
    std::vector<Started> workers;
    for (std::size_t k = 0; k < std::min(count, files_in_flight); ++k) {
        workers.push_back(asio::co_spawn(strand, worker(k < large_files_in_flight), asio::deferred));
    }
    if (workers.empty()) co_return;
    auto [order, errors] = co_await asio::experimental::make_parallel_group(std::move(workers))
                               .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    for (const auto& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

}  // namespace quorvane::sftp::detail
