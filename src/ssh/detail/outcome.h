#pragma once
// A result that another thread delivers once, and a wait for it that gives up at a deadline.
// The wait is what makes blocking work on a connection's own thread abandonable: when the deadline
// passes the coroutine goes on, and a result arriving later is dropped.
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvane::ssh::detail {

template <class T>
class Outcome {
public:
    // The first value wins; later ones are dropped.
    void set(T value) {
        std::function<void()> notify;
        {
            std::lock_guard lock(mutex_);
            if (value_) return;
            value_ = std::move(value);
            notify = std::move(on_ready_);
        }
        if (notify) notify();
    }

    // Calls `fn` once a value is there: at once, or from the thread that sets it.
    void when_ready(std::function<void()> fn) {
        {
            std::lock_guard lock(mutex_);
            if (!value_) {
                on_ready_ = std::move(fn);
                return;
            }
        }
        fn();
    }

    T take() {
        std::lock_guard lock(mutex_);
        return std::move(*value_);
    }

private:
    std::mutex mutex_;
    std::optional<T> value_;
    std::function<void()> on_ready_;
};

// The value, or none when `deadline` came first. Not a coroutine: the wait is the awaited
// operation itself, with no frame of its own.
template <class T>
boost::asio::awaitable<std::optional<T>> await_outcome(std::shared_ptr<Outcome<T>> cell,
                                                       std::chrono::steady_clock::time_point deadline) {
    return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::optional<T>)>(
        [deadline](auto handler, std::shared_ptr<Outcome<T>> cell) {
            using Handler = decltype(handler);
            boost::asio::any_io_executor executor = boost::asio::get_associated_executor(handler);
            struct Wait {
                explicit Wait(const boost::asio::any_io_executor& ex) : timer(ex) {}
                std::mutex mutex;
                std::optional<Handler> handler;
                boost::asio::steady_timer timer;
            };
            auto wait = std::make_shared<Wait>(executor);
            wait->handler.emplace(std::move(handler));
            // Whichever of the timer and the value comes first resumes the coroutine, on its own executor.
            auto finish = [wait, executor](std::optional<T> result) {
                std::optional<Handler> h;
                {
                    std::lock_guard lock(wait->mutex);
                    if (wait->handler) {
                        h.emplace(std::move(*wait->handler));
                        wait->handler.reset();
                    }
                }
                if (!h) return;
                boost::asio::post(executor, [h = std::move(*h), result = std::move(result)]() mutable {
                    std::move(h)(std::move(result));
                });
            };
            wait->timer.expires_at(deadline);
            wait->timer.async_wait([finish](const boost::system::error_code& ec) {
                if (!ec) finish(std::nullopt);
            });
            cell->when_ready([weak = std::weak_ptr<Outcome<T>>(cell), wait, finish, executor] {
                if (auto c = weak.lock()) finish(c->take());
                boost::asio::post(executor, [wait] { wait->timer.cancel(); });
            });
        },
        boost::asio::use_awaitable, std::move(cell));
}

}  // namespace quorvane::ssh::detail
