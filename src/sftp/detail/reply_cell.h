#pragma once
// A value that another thread delivers once, and a wait for it that also ends at a deadline or
// when the awaiting coroutine is cancelled. The cancellation is what lets the step deadline
// abandon a request at once instead of waiting out the request's own limit.
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "ssh/detail/outcome.h"

namespace quorvane::sftp::detail {

// The once-delivered value the SSH connection's waits use; the SFTP wait adds cancellation.
template <class T>
using ReplyCell = ssh::detail::Outcome<T>;

// The cell's value; `timed_out` when `deadline` passed first; `cancelled` when the coroutine's
// cancellation slot fired first. Not a coroutine: the wait is the awaited operation itself.
template <class T>
boost::asio::awaitable<T> await_cell(std::shared_ptr<ReplyCell<T>> cell, std::chrono::steady_clock::time_point deadline,
                                     T timed_out, T cancelled) {
    return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(T)>(
        [](auto handler, std::shared_ptr<ReplyCell<T>> cell, std::chrono::steady_clock::time_point deadline, T timed_out,
           T cancelled) {
            using Handler = decltype(handler);
            boost::asio::any_io_executor executor = boost::asio::get_associated_executor(handler);
            auto slot = boost::asio::get_associated_cancellation_slot(handler);
            struct Wait {
                explicit Wait(boost::asio::strand<boost::asio::any_io_executor> s) : strand(s), timer(s) {}
                boost::asio::strand<boost::asio::any_io_executor> strand;
                boost::asio::steady_timer timer;
                std::mutex mutex;
                std::optional<Handler> handler;
            };
            auto wait = std::make_shared<Wait>(boost::asio::make_strand(executor));
            wait->handler.emplace(std::move(handler));
            // Whichever comes first resumes the coroutine on its own executor; the others find
            // the handler gone.
            auto finish = [wait, executor](T result) {
                std::optional<Handler> h;
                {
                    std::lock_guard lock(wait->mutex);
                    if (!wait->handler) return;
                    h.emplace(std::move(*wait->handler));
                    wait->handler.reset();
                }
                boost::asio::post(executor, [h = std::move(*h), result = std::move(result)]() mutable {
                    // The slot still holds our cancel handler, which holds `wait`: let it go.
                    auto s = boost::asio::get_associated_cancellation_slot(h);
                    if (s.is_connected()) s.clear();
                    std::move(h)(std::move(result));
                });
                boost::asio::post(wait->strand, [wait] { wait->timer.cancel(); });
            };
            wait->timer.expires_at(deadline);
            wait->timer.async_wait(boost::asio::bind_executor(wait->strand, [finish, timed_out](const boost::system::error_code& ec) {
                if (!ec) finish(timed_out);
            }));
            if (slot.is_connected()) {
                slot.assign([finish, cancelled](boost::asio::cancellation_type) { finish(cancelled); });
            }
            cell->when_ready([weak = std::weak_ptr<ReplyCell<T>>(cell), finish] {
                if (auto c = weak.lock()) finish(c->take());
            });
        },
        boost::asio::use_awaitable, std::move(cell), deadline, std::move(timed_out), std::move(cancelled));
}

}  // namespace quorvane::sftp::detail
