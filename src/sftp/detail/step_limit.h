#pragma once
// The step deadline behind `with_sftp_timeout`, with the limit as a parameter so tests can use a
// short one.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::sftp::detail {

// Runs `step` to its end or until `limit` passes; then cancels it and waits for it to wind down.
// None when the step ended first or together with the limit, else "<label>: timed out".
boost::asio::awaitable<std::optional<std::string>> run_step(std::string_view label, boost::asio::awaitable<void> step,
                                                            std::chrono::milliseconds limit);

template <class T>
boost::asio::awaitable<std::expected<T, std::string>> with_step_limit(std::string_view label,
                                                                      boost::asio::awaitable<std::expected<T, std::string>> step,
                                                                      std::chrono::milliseconds limit) {
    std::optional<std::expected<T, std::string>> result;
    // The step writes into this frame: run_step returns only once the step has ended.
    auto keep = [](boost::asio::awaitable<std::expected<T, std::string>> s,
                   std::optional<std::expected<T, std::string>>& out) -> boost::asio::awaitable<void> {
        out.emplace(co_await std::move(s));
    };
    auto timed_out = co_await run_step(label, keep(std::move(step), result), limit);
    if (timed_out) co_return std::unexpected(std::move(*timed_out));
    if (!result->has_value()) co_return std::unexpected(std::string(label) + ": " + result->error());
    co_return std::move(*result);
}

}  // namespace quorvane::sftp::detail
