#include "sftp/detail/step_limit.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <memory>

namespace quorvane::sftp::detail {
namespace {

namespace asio = boost::asio;
constexpr auto as_tuple = asio::as_tuple(asio::use_awaitable);

struct StepState {
    explicit StepState(const asio::any_io_executor& ex) : timer(ex) {}
    asio::steady_timer timer;
    asio::cancellation_signal cancel;
    bool finished = false;
    std::exception_ptr error;
};

// Runs on one strand with the step, so the step's end, the deadline and the cancel never race.
asio::awaitable<std::optional<std::string>> supervise(std::string label, asio::awaitable<void> step, std::chrono::milliseconds limit) {
    auto executor = co_await asio::this_coro::executor;
    auto state = std::make_shared<StepState>(executor);
    state->timer.expires_after(limit);
    auto ended = [state](std::exception_ptr error) {
        state->finished = true;
        state->error = error;
        state->timer.cancel();
    };
    asio::co_spawn(executor, std::move(step), asio::bind_cancellation_slot(state->cancel.slot(), std::move(ended)));
    co_await state->timer.async_wait(as_tuple);
    // A step that ended by the time the deadline is looked at has won, even at the last moment.
    if (state->finished) {
        if (state->error) std::rethrow_exception(state->error);
        co_return std::nullopt;
    }
    state->cancel.emit(asio::cancellation_type::terminal);
    // Its waits end at once; it must be gone before its caller's frame is.
    if (!state->finished) {
        state->timer.expires_at(asio::steady_timer::time_point::max());
        co_await state->timer.async_wait(as_tuple);
    }
    co_return label + ": timed out";
}

}  // namespace

asio::awaitable<std::optional<std::string>> run_step(std::string_view label, asio::awaitable<void> step, std::chrono::milliseconds limit) {
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    auto supervised = supervise(std::string(label), std::move(step), limit);
    co_return co_await asio::co_spawn(strand, std::move(supervised), asio::use_awaitable);
}

}  // namespace quorvane::sftp::detail
