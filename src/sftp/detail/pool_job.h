#pragma once
// A job on the blocking pool whose wait can be abandoned: the awaiting coroutine resumes at once
// when it is cancelled, while the job finishes on its own with whatever it holds.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "command/await_safe.h"
#include "sftp/detail/reply_cell.h"

namespace quorvane::sftp::detail {

inline const std::string background_failed_text = "background task failed";

// `job` returns std::expected<T, std::string>. A job the pool drops without running (it is
// stopping) gives "background task failed". Pass a job that owns its captures by name.
template <class F>
requires command::SafeInCoAwait<F>
auto run_in_pool(boost::asio::thread_pool& pool, F&& job) {
    using Job = std::decay_t<F>;
    using R = std::invoke_result_t<Job&>;
    auto cell = std::make_shared<ReplyCell<R>>();
    // Gives the fallback when the posted job is destroyed unrun; after a real value it is dropped.
    struct Delivery {
        std::shared_ptr<ReplyCell<R>> cell;
        explicit Delivery(std::shared_ptr<ReplyCell<R>> c) : cell(std::move(c)) {}
        Delivery(Delivery&& other) noexcept : cell(std::move(other.cell)) {}
        Delivery& operator=(Delivery&&) = delete;
        ~Delivery() {
            if (cell) cell->set(std::unexpected(background_failed_text));
        }
    };
    boost::asio::post(pool, [delivery = Delivery(cell), job = Job(std::forward<F>(job))]() mutable { delivery.cell->set(job()); });
    return await_cell<R>(std::move(cell), std::chrono::steady_clock::time_point::max(), std::unexpected(background_failed_text),
                         std::unexpected(std::string("abandoned")));
}

}  // namespace quorvane::sftp::detail
